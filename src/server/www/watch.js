// The live page of one match (/watch/N): reads the match's feed of
// server-sent events (/api/watch/N/feed) and draws the race. Every text from
// players goes in as textContent, never as markup. Once the match is over
// the feed answers 204 and the page shows the stored match (/api/match/N).
"use strict";

(function () {
  const id = Number(location.pathname.split("/").pop());
  const $ = (sel) => document.querySelector(sel);

  // Work per chunk of each kind of workload, and its unit.
  const UNITS = {
    web: { per: 240, unit: "req/s" },
    hash: { per: 8388608, bytes: true },
    membw: { per: 8388608, bytes: true },
    compress: { per: 262144, bytes: true },
    prime: { per: 8388608, unit: "numbers/s" },
    bigmem: { per: 32768, unit: "reads/s" },
    memlat: { per: 32768, perHop: true },
  };
  // Points of each side's chart line; past it every other one goes.
  const CHART_POINTS = 512;

  let match = null; // the state as the feed last described it
  let lines = [[], []]; // [at_ms, rate] per side, for the chart
  let latest = [null, null]; // the latest progress per side
  let source = null;

  function si(x) {
    const units = ["", "k", "M", "G", "T"];
    let i = 0;
    while (Math.abs(x) >= 1000 && i < units.length - 1) {
      x /= 1000;
      i++;
    }
    return (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(2)) + (units[i] ? " " + units[i] : "");
  }

  function bytes(x) {
    const units = ["B", "KiB", "MiB", "GiB", "TiB"];
    let i = 0;
    while (x >= 1024 && i < units.length - 1) {
      x /= 1024;
      i++;
    }
    return (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(2)) + (units[i] ? " " + units[i] : "");
  }

  // A rate in chunks a second, in the unit of the event's workload.
  function rateText(kind, rate) {
    const u = UNITS[kind];
    if (!u) return rate.toFixed(2) + " /s";
    if (u.perHop) return rate > 0 ? (1e9 / (u.per * rate)).toFixed(1) + " ns/hop" : "–";
    if (u.bytes) return bytes(u.per * rate) + "/s";
    return si(u.per * rate) + " " + u.unit;
  }

  function eventKind(name) {
    const e = match && match.events.find((x) => x.name === name);
    return e ? e.kind : "";
  }

  function name(side) {
    return match ? match.players[side].name : "player " + (side + 1);
  }

  function setText(el, text) {
    el.textContent = text;
  }

  function machineText(h) {
    const parts = [h.machine, h.cpu].filter((x) => x);
    let text = parts.join(" · ");
    if (h.num_cpu) text += " · " + h.num_cpu + " CPUs";
    return text;
  }

  function drawPlayers() {
    for (let s = 0; s < 2; s++) {
      const h = match.players[s];
      const card = $("#p" + s);
      setText(card.querySelector(".name"), h.name + (match.ghost === s ? " (ghost)" : ""));
      setText(card.querySelector(".machine"), machineText(h));
      setText($("#lane" + s + " .lane-name"), h.name);
      setText($("#h" + s), h.name);
    }
    setText($("#title"), "Match #" + match.id + ": " + match.players[0].name + " vs " + match.players[1].name);
    document.title = "zentrik: match #" + match.id;
    const runs = match.runs + (match.runs === 1 ? " run" : " runs");
    const seconds = match.duration_ns / 1e9;
    setText($("#meta"), match.mode + (match.ranked && match.mode !== "ranked" ? " (ranked)" : "") + " · " +
      match.events.length + " events × " + runs + " × " + seconds + " s");
  }

  function points() {
    const p = [0, 0];
    for (const s of match.scores) if (s.winner === 0 || s.winner === 1) p[s.winner]++;
    return match.verdict ? match.verdict.points : p;
  }

  function drawScore() {
    const p = points();
    for (let s = 0; s < 2; s++) setText($("#p" + s + " .points"), String(p[s]));
    const strip = $("#strip");
    strip.replaceChildren();
    match.events.forEach((e, i) => {
      const li = document.createElement("li");
      const score = match.scores[i];
      let text = e.name;
      if (score) {
        li.className = "done";
        text += score.winner === 0 || score.winner === 1 ? " ✓ " + name(score.winner) : " =";
      } else if (i === match.current) {
        li.className = "current";
      }
      li.textContent = text;
      strip.appendChild(li);
    });
  }

  function resultRow(score) {
    const tr = document.createElement("tr");
    tr.dataset.event = score.event;
    tr.dataset.winner = String(score.winner);
    tr.dataset.margin = String(score.margin_percent);
    const cell = (text, cls) => {
      const td = document.createElement("td");
      td.textContent = text;
      if (cls) td.className = cls;
      tr.appendChild(td);
      return td;
    };
    cell(score.event);
    for (let s = 0; s < 2; s++) {
      const rejected = score.errors[s] !== "";
      const td = cell(rejected ? "rejected" : rateText(eventKind(score.event), score.rate[s]),
        "n" + (rejected ? " bad" : score.winner === s ? " win" : ""));
      td.dataset.rate = String(score.rate[s]);
      if (rejected) td.title = score.errors[s];
    }
    cell(score.winner === 0 || score.winner === 1 ? name(score.winner) : "none");
    cell(score.margin_percent.toFixed(1) + " %", "n");
    return tr;
  }

  function drawResults() {
    $("#results tbody").replaceChildren(...match.scores.map(resultRow));
  }

  function drawVerdict() {
    const v = match.verdict;
    const el = $("#verdict");
    if (!v) {
      el.hidden = true;
      return;
    }
    let text;
    if (v.winner === 0 || v.winner === 1) {
      const how = v.by === "points" ? "on points" : v.by === "margin" ? "on the margins" : "by " + v.by;
      text = name(v.winner) + " wins " + how;
    } else {
      text = "Draw";
    }
    text += ", " + v.points[0] + " - " + v.points[1] + " points, margins " + v.margin_sum_percent[0].toFixed(1) +
      " % - " + v.margin_sum_percent[1].toFixed(1) + " %.";
    el.textContent = text;
    el.dataset.winner = String(v.winner);
    el.dataset.points = v.points.join(",");
    el.hidden = false;
    $("#race").hidden = true;
  }

  function drawLanes() {
    const current = match.current >= 0 ? match.events[match.current] : null;
    setText($("#event"), current ? "Event " + (match.current + 1) + " of " + match.events.length + ": " +
      current.name + " (" + current.mode + ")" : match.verdict ? "" : "Lead-in: the first event starts soon");
    const rates = [null, null];
    for (let s = 0; s < 2; s++) {
      const p = latest[s];
      const lane = $("#lane" + s);
      const bar = lane.querySelector("progress");
      if (!p || !current) {
        setText(lane.querySelector(".rate"), "–");
        bar.value = 0;
        continue;
      }
      rates[s] = p.rate;
      setText(lane.querySelector(".rate"), rateText(current.kind, p.rate));
      const run = Math.min(1, p.elapsed_ns / match.duration_ns);
      bar.value = Math.min(1, (p.run + run) / match.runs);
    }
    const lead = $("#lead");
    if (rates[0] === null || rates[1] === null) {
      setText(lead, current ? "waiting for both players" : "");
    } else if (rates[0] === rates[1]) {
      setText(lead, "dead level");
    } else {
      const hi = rates[0] > rates[1] ? 0 : 1;
      const lo = 1 - hi;
      const margin = rates[lo] > 0 ? ((rates[hi] - rates[lo]) / rates[lo]) * 100 : Infinity;
      setText(lead, name(hi) + " leads by " + (isFinite(margin) ? margin.toFixed(1) + " %" : "a distance"));
    }
  }

  function drawChart() {
    const canvas = $("#chart");
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    const g = canvas.getContext("2d");
    g.clearRect(0, 0, w, h);
    const all = lines[0].concat(lines[1]);
    if (all.length === 0) return;
    const eventMs = (match.runs * match.duration_ns) / 1e6;
    const maxT = Math.max(eventMs, ...all.map((p) => p[0]));
    const maxR = Math.max(...all.map((p) => p[1])) * 1.1 || 1;
    const pad = 4 * ratio;
    const colors = ["#1f77b4", "#d62728"];
    for (let s = 0; s < 2; s++) {
      g.strokeStyle = colors[s];
      g.lineWidth = 2 * ratio;
      g.beginPath();
      lines[s].forEach((p, i) => {
        const x = pad + ((w - 2 * pad) * p[0]) / maxT;
        const y = h - pad - ((h - 2 * pad) * p[1]) / maxR;
        if (i === 0) g.moveTo(x, y);
        else g.lineTo(x, y);
      });
      g.stroke();
    }
  }

  function addPoint(side, at, rate) {
    const line = lines[side];
    line.push([at, rate]);
    if (line.length > CHART_POINTS) lines[side] = line.filter((_, i) => i % 2 === 0);
  }

  function drawAll() {
    drawPlayers();
    drawScore();
    drawResults();
    drawLanes();
    drawChart();
    drawVerdict();
  }

  function setSpectators(n) {
    setText($("#spectators"), n + (n === 1 ? " spectator" : " spectators"));
  }

  function onState(data) {
    match = data;
    latest = data.progress.slice();
    lines = data.history.map((h) => h.slice());
    setSpectators(data.spectators);
    setText($("#status"), data.verdict ? "over" : "live");
    drawAll();
  }

  function onStart(data) {
    match.current = data.index;
    latest = [null, null];
    lines = [[], []];
    drawScore();
    drawLanes();
    drawChart();
  }

  function onProgress(p) {
    latest[p.side] = p;
    addPoint(p.side, p.at_ms, p.rate);
    drawLanes();
    drawChart();
  }

  function onScore(score) {
    match.scores.push(score);
    drawScore();
    $("#results tbody").appendChild(resultRow(score));
  }

  function onVerdict(v) {
    match.verdict = v;
    setText($("#status"), "over");
    drawScore();
    drawLanes();
    drawVerdict();
    source.close();
  }

  // The stored match, once it is over.
  async function showStored() {
    const answer = await fetch("/api/match/" + id);
    if (!answer.ok) {
      setText($("#status"), "no such match");
      return;
    }
    const m = await answer.json();
    match = {
      id: m.id,
      mode: m.mode,
      ranked: m.ranked,
      duration_ns: m.duration_ns,
      runs: m.runs,
      ghost: m.ghost ? m.ghost.player : -1,
      players: m.players.map((p) => p.hello),
      events: m.verdict.events.map((e) => ({ name: e.event, mode: "", kind: "" })),
      current: -1,
      scores: m.verdict.events,
      verdict: m.verdict,
    };
    latest = [null, null];
    lines = [[], []];
    setText($("#status"), "over");
    drawAll();
  }

  function handler(fn) {
    return (e) => fn(JSON.parse(e.data));
  }

  function connect() {
    source = new EventSource("/api/watch/" + id + "/feed");
    source.addEventListener("state", handler(onState));
    source.addEventListener("start", handler(onStart));
    source.addEventListener("progress", handler(onProgress));
    source.addEventListener("score", handler(onScore));
    source.addEventListener("verdict", handler(onVerdict));
    source.addEventListener("spectators", handler((d) => setSpectators(d.count)));
    source.addEventListener("error", () => {
      if (source.readyState === EventSource.CLOSED) {
        if (!match || !match.verdict) showStored();
      } else {
        setText($("#status"), "reconnecting…");
      }
    });
  }

  window.addEventListener("resize", () => {
    if (match) drawChart();
  });
  connect();
})();
