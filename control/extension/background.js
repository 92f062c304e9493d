// Talks to the launch control's native host over one long-lived port: the host then keeps the
// collected system description between calls and answers in milliseconds. The host answers the
// requests in order, so answers are matched to the oldest waiting request.
"use strict";
const HOST = "com.velmora.launch_control";
let port = null;
const waiting = [];

function connect() {
  port = chrome.runtime.connectNative(HOST);
  port.onMessage.addListener((answer) => {
    const next = waiting.shift();
    if (next) next(answer);
  });
  port.onDisconnect.addListener(() => {
    const reason = chrome.runtime.lastError ? chrome.runtime.lastError.message : "the launcher control ended";
    port = null;
    while (waiting.length) waiting.shift()({ error: reason });
  });
}

chrome.runtime.onMessage.addListener((request, sender, sendResponse) => {
  // Only this extension's content scripts, which run on the allowed portal pages, reach here.
  if (sender.id !== chrome.runtime.id || !sender.tab) return false;
  if (!port) connect();
  waiting.push(sendResponse);
  try {
    port.postMessage({ method: request.method, args: request.args });
  } catch (error) {
    waiting.pop();
    sendResponse({ error: String(error.message || error) });
  }
  return true;
});
