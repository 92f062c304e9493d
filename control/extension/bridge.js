// The extension's side of the page: passes the page's requests to the background worker and its
// answers back. It only runs on the portal origins the manifest lists.
(() => {
  "use strict";
  const METHODS = new Set(["Run", "RunExt", "Runs_Variable", "GetInfo", "GetSystemInfo", "ProcessCheck"]);

  window.addEventListener("message", (event) => {
    const data = event.data;
    if (event.source !== window || !data || data.velmoraLx !== "request") return;
    const reply = (answer) =>
      window.postMessage({ velmoraLx: "answer", id: data.id, ...answer }, window.location.origin);
    if (!METHODS.has(data.method) || !Array.isArray(data.args)) {
      reply({ error: "unknown method or arguments" });
      return;
    }
    chrome.runtime.sendMessage({ method: data.method, args: data.args }).then(
      (answer) => reply(answer && typeof answer === "object" ? answer : { error: "no answer from the launcher control" }),
      (error) => reply({ error: String(error && error.message ? error.message : error) })
    );
  });
})();
