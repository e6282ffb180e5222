// The front page, kept current: its lists are rendered by the server (so the
// page works without scripts), and this script follows /api/live/feed to put
// up a match when it starts and move it to the results when it ends. Every
// text from players goes in as textContent, never as markup.
"use strict";

(function () {
  // Results the page lists, as the server renders it.
  const RECENT = 20;
  const $ = (sel) => document.querySelector(sel);

  // "2026-12-15 10:14 UTC" from an RFC 3339 UTC time, as the server writes it.
  function when(text) {
    return text.length < 16 ? text : text.slice(0, 10) + " " + text.slice(11, 16) + " UTC";
  }

  function modeText(mode, ranked) {
    return mode + (ranked && mode !== "ranked" ? " (ranked)" : "");
  }

  function node(tag, text, cls) {
    const el = document.createElement(tag);
    if (text !== undefined) el.textContent = text;
    if (cls) el.className = cls;
    return el;
  }

  // A name, with " (ghost)" after a recorded player's.
  function nameNodes(name, ghost, winner) {
    const out = [winner ? node("span", name, "win") : document.createTextNode(name)];
    if (ghost) out.push(document.createTextNode(" "), node("span", "(ghost)", "dim"));
    return out;
  }

  function machine(p) {
    return p.machine ? p.machine + " (" + p.cpu + ")" : p.cpu;
  }

  function link(href, text) {
    const a = node("a", text);
    a.href = href;
    return a;
  }

  function liveRow(m) {
    const tr = node("tr");
    tr.dataset.id = String(m.id);
    const id = node("td");
    id.appendChild(link("/watch/" + m.id, "#" + m.id));
    const players = node("td");
    players.append(...nameNodes(m.players[0].name, m.ghost === 0, false), " vs ",
      ...nameNodes(m.players[1].name, m.ghost === 1, false));
    const machines = node("td");
    machines.append(machine(m.players[0]), node("br"), machine(m.players[1]));
    tr.append(id, players, machines, node("td", modeText(m.mode, m.ranked)), node("td", String(m.events), "n"),
      node("td", when(m.started_at)));
    return tr;
  }

  function recentRow(m) {
    const tr = node("tr");
    const id = node("td");
    id.appendChild(link("/match/" + m.id, "#" + m.id));
    const ghost = m.ghost ? m.ghost.player : -1;
    const a = node("td");
    a.append(...nameNodes(m.names[0], ghost === 0, m.winner === 0));
    const b = node("td");
    b.append(...nameNodes(m.names[1], ghost === 1, m.winner === 1));
    tr.append(id, node("td", when(m.at)), a, node("td", m.points[0] + " - " + m.points[1], "n"), b,
      node("td", modeText(m.mode, m.ranked)));
    return tr;
  }

  function showLists() {
    const live = $("#live tbody").children.length;
    $("#live").hidden = live === 0;
    $("#no-live").hidden = live !== 0;
    const recent = $("#recent tbody").children.length;
    $("#recent").hidden = recent === 0;
    $("#no-recent").hidden = recent !== 0;
  }

  function removeLive(id) {
    const row = $("#live tbody").querySelector('tr[data-id="' + Number(id) + '"]');
    if (row) row.remove();
  }

  const source = new EventSource("/api/live/feed");
  source.addEventListener("state", (e) => {
    const state = JSON.parse(e.data);
    $("#live tbody").replaceChildren(...state.live.map(liveRow));
    showLists();
  });
  source.addEventListener("started", (e) => {
    const m = JSON.parse(e.data);
    removeLive(m.id);
    $("#live tbody").appendChild(liveRow(m));
    showLists();
  });
  source.addEventListener("ended", (e) => {
    const m = JSON.parse(e.data);
    removeLive(m.id);
    const recent = $("#recent tbody");
    recent.prepend(recentRow(m));
    while (recent.children.length > RECENT) recent.lastElementChild.remove();
    showLists();
  });
})();
