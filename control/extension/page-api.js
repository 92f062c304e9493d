// Runs in the portal page itself and gives it window.VelmoraLx: the control's six methods, each
// returning a promise of the control's answer. The requests travel through the extension's bridge,
// which alone can reach the launcher.
(() => {
  "use strict";
  const pending = new Map();
  let nextId = 1;

  window.addEventListener("message", (event) => {
    const data = event.data;
    if (event.source !== window || !data || data.velmoraLx !== "answer") return;
    const waiter = pending.get(data.id);
    if (!waiter) return;
    pending.delete(data.id);
    if (typeof data.error === "string") waiter.reject(new Error(data.error));
    else waiter.resolve(data.result);
  });

  const call = (method, args) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      window.postMessage({ velmoraLx: "request", id, method, args }, window.location.origin);
    });

  const one = (name) => [String(name)];
  const control = Object.freeze({
    Run: (elements) => call("Run", Array.from(elements)),
    RunExt: (elements) => call("RunExt", Array.from(elements)),
    Runs_Variable: (elements) => call("Runs_Variable", Array.from(elements)),
    GetInfo: (name) => call("GetInfo", one(name)),
    GetSystemInfo: (name) => call("GetSystemInfo", one(name)),
    ProcessCheck: (name) => call("ProcessCheck", one(name)),
  });
  Object.defineProperty(window, "VelmoraLx", { value: control, enumerable: true });
  window.dispatchEvent(new Event("velmoralx-ready"));
})();
