// The demo portal page: builds the launcher's hand-off from the form, starts the launcher through
// the extension's window.VelmoraLx (or the velmora-launch: address without it) and shows the
// computer's description. The document title mirrors the state ("velmora:ready", "velmora:started",
// "velmora:error:...", "velmora:absent") so a test driving the browser can read it.
"use strict";
const KEYS = ["GameId", "InstallUrl", "SiteCode", "MemberNo", "AuthCode"];
const LABELS = ["CPU", "OS", "RAM", "Graphics API", "VGA", "VRAM", "DISPLAY", "HDD", "SOUND"];

function handOff() {
  const form = document.getElementById("handoff");
  return KEYS.map((key) => [key, form.elements[key].value.trim()])
    .filter(([, value]) => value !== "")
    .map(([key, value]) => `${key}=${value}|`)
    .join("");
}

function setStatus(state, text, isError) {
  document.title = `velmora:${state}`;
  const status = document.getElementById("status");
  status.textContent = text;
  status.className = isError ? "error" : "";
}

function refreshHandOff() {
  const text = handOff();
  document.getElementById("handoff-text").textContent = text;
  document.getElementById("scheme-link").href = "velmora-launch:" + encodeURIComponent(text);
}

async function showSystemInfo() {
  const table = document.getElementById("system");
  const info = await window.VelmoraLx.GetSystemInfo("PC");
  table.replaceChildren();
  info.split("^").forEach((value, index) => {
    const row = table.insertRow();
    row.insertCell().textContent = LABELS[index] || "";
    row.insertCell().textContent = value;
  });
}

async function start() {
  if (!window.VelmoraLx) {
    setStatus("absent", "The launcher control extension is not installed for this site.", true);
    return;
  }
  try {
    await window.VelmoraLx.Run([handOff()]);
    setStatus("started", "The launcher was started.", false);
  } catch (error) {
    setStatus("error:" + error.message, error.message, true);
  }
}

function init() {
  refreshHandOff();
  document.getElementById("handoff").addEventListener("input", refreshHandOff);
  document.getElementById("start").addEventListener("click", start);
  const press = new URLSearchParams(window.location.search).get("press") === "start";
  if (!window.VelmoraLx) {
    setStatus("absent", "The launcher control extension is not installed for this site.", true);
    if (press) document.getElementById("start").click();
    return;
  }
  setStatus("ready", "The launcher control is ready.", false);
  showSystemInfo().catch((error) => {
    document.getElementById("system").textContent = error.message;
  });
  // Lets a test or a kiosk press the start button once the page is up.
  if (press) document.getElementById("start").click();
}

document.addEventListener("DOMContentLoaded", init);
