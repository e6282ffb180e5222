// The live watch page in a real browser: Debian's Chromium driven through
// playwright-core, a real zentrik-server on a free loopback port with a
// fresh database, and two real `strelvane --play` clients.
//
//   node watch_test.mjs --bin BUILD/bin --out BUILD/tests/browser
//
// Checks: the front page, open before the match, lists it when it starts
// and moves it to the results when it ends; the race page opened in the
// lead-in sees the first event start and each lane's rate change at least
// five times in one event; a second page opened after the first event
// shows it already played; the results and the verdict shown equal the
// stored match (/api/match/N), live and on a page opened after the end; a player named with markup shows as text and
// runs nothing; no console error, script error, refused or failed resource.
// Screenshots of the race at mid-match (wide and 360 px) go to --out.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (i % 2 === 0 ? [...pairs, [a.replace(/^--/, ""), all[i + 1]]] : pairs), []),
);
const bin = args.bin;
const out = args.out;
const PATIENCE = 90_000; // ms: generous, for a loaded 2-core machine
const MARKUP = "<img src=x onerror=alert(1)>";

const dir = mkdtempSync(join(tmpdir(), "watch-test-"));
mkdirSync(out, { recursive: true });
const children = [];
let browser = null;
const problems = []; // console errors, refused resources, dialogs

function start(program, argv, env = {}) {
  const child = spawn(join(bin, program), argv, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  child.output = "";
  child.stdout.on("data", (d) => (child.output += d));
  child.stderr.on("data", (d) => (child.output += d));
  child.exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  children.push(child);
  return child;
}

async function until(what, fn) {
  const deadline = Date.now() + PATIENCE;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > deadline) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function player(name, tag) {
  const home = join(dir, "home-" + tag);
  return start("strelvane", ["--play", "--casual", "--name", name, "--machine", tag, "--server", "ws://" + address + "/agent"], {
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    LANG: "C.UTF-8",
    LC_ALL: "C.UTF-8",
  });
}

// Every problem a page reports goes to `problems`.
function watchProblems(page, label) {
  page.on("console", (m) => {
    if (m.type() === "error" || m.type() === "warning") problems.push(`${label}: console ${m.type()}: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`${label}: script error: ${e.message}`));
  page.on("dialog", (d) => {
    problems.push(`${label}: a dialog opened: ${d.message()}`);
    d.dismiss();
  });
  page.on("requestfailed", (r) => {
    // The page closes its feed itself after the verdict (and a navigation
    // ends the front page's): aborted, not refused.
    if (r.url().endsWith("/feed") && r.failure()?.errorText === "net::ERR_ABORTED") return;
    problems.push(`${label}: request failed: ${r.url()}: ${r.failure()?.errorText}`);
  });
  page.on("response", (r) => {
    if (r.status() >= 400) problems.push(`${label}: ${r.status()} for ${r.url()}`);
  });
}

// Counts, per event title, how often each lane's rate text changes.
async function countRateChanges(page) {
  await page.evaluate(() => {
    window.rateChanges = {};
    const last = ["", ""];
    const seen = () => {
      const event = document.querySelector("#event").textContent;
      const counts = (window.rateChanges[event] ??= [0, 0]);
      for (let s = 0; s < 2; s++) {
        const text = document.querySelector("#lane" + s + " .rate").textContent;
        if (text !== last[s] && text !== "–") counts[s]++;
        last[s] = text;
      }
    };
    new MutationObserver(seen).observe(document.querySelector("#race"), { subtree: true, childList: true, characterData: true });
  });
}

let address = "";
try {
  const server = start("zentrik-server", [
    "--listen", "127.0.0.1:0", "--db", join(dir, "z.db"), "--events", "hash-single,prime-single",
    "--duration", "4s", "--runs", "1", "--lead-in", "4s",
  ]);
  address = await until("the server's address", () => server.output.match(/listening on ws:\/\/([^/]+)\//)?.[1]);
  const site = "http://" + address;

  const profile = join(dir, "profile");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1100, height: 900 },
  });
  browser = context;
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) =>
      console.error("CSP violation: " + e.violatedDirective + " " + e.blockedURI));
  });

  // The front page before any match: it says so, and learns of the match.
  const front = await context.newPage();
  watchProblems(front, "front page");
  await front.goto(site + "/");
  await front.locator("#no-live").waitFor({ state: "visible" });

  player("ann", "annrig");
  player(MARKUP, "evilrig");
  const row = front.locator("#live tbody tr");
  await row.first().waitFor({ timeout: PATIENCE });
  const id = Number(await row.first().getAttribute("data-id"));
  assert.ok(id >= 1, "the match's number on the front page");

  // The race page, opened in the lead-in, sees the first event start.
  const race = await context.newPage();
  watchProblems(race, "race page");
  await race.goto(site + "/watch/" + id);
  await race.waitForFunction(() => document.querySelector("#title").textContent.startsWith("Match #"), null, { timeout: PATIENCE });
  await countRateChanges(race);
  await race.waitForFunction(() => document.querySelector("#strip li.current") !== null, null, { timeout: PATIENCE });
  await race.waitForFunction(
    () => Object.values(window.rateChanges).some((c) => c[0] >= 5 && c[1] >= 5), null, { timeout: PATIENCE });

  // Mid-match: the first event scored, the verdict not yet in.
  await race.waitForFunction(() => document.querySelectorAll("#results tbody tr").length >= 1, null, { timeout: PATIENCE });
  const late = await context.newPage();
  watchProblems(late, "late page");
  await late.setViewportSize({ width: 360, height: 800 });
  await late.goto(site + "/watch/" + id);
  await late.waitForFunction(() => document.querySelectorAll("#results tbody tr").length >= 1, null, { timeout: PATIENCE });
  const firstEvent = await late.locator("#results tbody tr").first().getAttribute("data-event");
  assert.equal(firstEvent, "hash-single", "the late joiner sees the event already played");
  await late.screenshot({ path: join(out, "watch-narrow.png"), fullPage: true });
  assert.ok(await late.evaluate(() => document.documentElement.scrollWidth <= 360), "no sideways scrolling at 360 px");
  // The race with some of the second event drawn (or, on a slow machine, over).
  await race.waitForFunction(
    () => document.querySelector("#lane0 progress").value >= 0.4 || !document.querySelector("#verdict").hidden, null,
    { timeout: PATIENCE });
  await race.screenshot({ path: join(out, "watch-midmatch.png"), fullPage: true });

  // The end: what every page shows is what the server stored.
  for (const page of [race, late]) {
    await page.locator("#verdict").waitFor({ state: "visible", timeout: PATIENCE });
  }
  const stored = await (await fetch(site + "/api/match/" + id)).json();
  const v = stored.verdict;
  const names = stored.players.map((p) => p.hello.name);
  // The name as the client cleaned it still holds markup.
  const markup = names.find((n) => n.startsWith("<img"));
  assert.ok(markup, "a stored name keeps its markup: " + names.join(", "));
  // A page opened after the end shows the stored match (the feed answers 204).
  const after = await context.newPage();
  watchProblems(after, "page after the end");
  await after.goto(site + "/watch/" + id);
  await after.locator("#verdict").waitFor({ state: "visible", timeout: PATIENCE });
  for (const page of [race, late, after]) {
    const shown = await page.evaluate(() => ({
      names: [0, 1].map((s) => document.querySelector("#p" + s + " .name").textContent),
      rows: [...document.querySelectorAll("#results tbody tr")].map((tr) => ({
        event: tr.dataset.event,
        winner: Number(tr.dataset.winner),
        margin: Number(tr.dataset.margin),
        rates: [...tr.querySelectorAll("td[data-rate]")].map((td) => Number(td.dataset.rate)),
      })),
      verdict: { winner: Number(document.querySelector("#verdict").dataset.winner), points: document.querySelector("#verdict").dataset.points },
      verdictText: document.querySelector("#verdict").textContent,
      images: document.querySelectorAll("img").length,
    }));
    assert.deepEqual(shown.names, names);
    assert.equal(shown.images, 0, "a name with markup made no element");
    assert.deepEqual(shown.rows, v.events.map((e) => ({ event: e.event, winner: e.winner, margin: e.margin_percent, rates: e.rate })));
    assert.deepEqual(shown.verdict, { winner: v.winner, points: v.points.join(",") });
    assert.ok(shown.verdictText.includes(v.points[0] + " - " + v.points[1] + " points"), shown.verdictText);
  }

  // The front page moved the match to the results.
  await front.locator(`#recent tbody a[href="/match/${id}"]`).waitFor({ timeout: PATIENCE });
  assert.equal(await front.locator(`#live tbody tr[data-id="${id}"]`).count(), 0);
  const frontText = await front.locator("#recent").textContent();
  assert.ok(frontText.includes(markup), "the markup name shows as text on the front page");
  assert.equal(await front.locator("img").count(), 0);

  // The stored match's pages load clean too.
  const past = await context.newPage();
  watchProblems(past, "match page");
  await past.goto(site + "/match/" + id);
  await past.getByText("Verdict").waitFor();

  assert.deepEqual(problems, []);
  console.log("watch page test: 1 passed, 0 failed");
} catch (e) {
  console.error(e);
  for (const c of children) console.error("--- " + c.spawnargs.join(" ") + "\n" + c.output.slice(-3000));
  if (problems.length) console.error("problems:\n" + problems.join("\n"));
  process.exitCode = 1;
} finally {
  if (browser) await browser.close();
  for (const c of children) if (c.exitCode === null) c.kill("SIGTERM");
  await Promise.all(children.map((c) => c.exited));
  if (!process.exitCode) rmSync(dir, { recursive: true, force: true });
}
