// The world table below the picture: the best ten games of everyone, from the
// world table's server (vorpax-scores), each with a "Watch" button that plays
// its recording in the page as a replay link does. After a game the player
// may send the run's recording there ("Send to the world table"): the server
// replays it and ranks the score the replay reaches, so the recording, not a
// claimed score, is what is sent. The games sent from this browser are marked.
//
// The server is found at api/ beside the page, or where the page's
// <meta name="vorpax-world" content="https://scores.example/api/"> says.
// Without one the page shows no table and works as without this module.
import {replayLinkOf} from "./vorpax-link.js";

const TOP = 10;
const OWN_KEY = "vorpax/world-own";  // the ids of the games sent from here, in localStorage

const configured = document.querySelector("meta[name=\"vorpax-world\"]");
const api = new URL(configured ? configured.content : "api/", location.href);

// What the module shows, for the browser tests: state is "unknown" until the
// server answers, then "shown" or "absent"; games is the table as shown.
export const world = {
  state: "unknown",
  games: [],
  sent: null,
  error: null
};
window.vorpaxWorld = world;

const style = document.createElement("style");
style.textContent = `
  #world { flex: none; padding: 2px 10px 6px; border-top: 1px solid #333; max-height: 40vh;
           overflow: auto; }
  #world[hidden] { display: none; }
  #world h2 { font: inherit; color: #5ff; margin: 0; display: inline; }
  #world ol { list-style: none; margin: 0; padding: 0; columns: 2 22em; }
  #world li { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  #world li.own { color: #ff5; }
  #world .rank { display: inline-block; min-width: 3ch; text-align: right; }
  #world .score { display: inline-block; min-width: 8ch; text-align: right; }
  #world button { color: #5ff; background: none; border: 1px solid #5ff; font: inherit;
                  padding: 0 0.4em; cursor: pointer; }
  #world-offer { display: flex; gap: 0 1em; align-items: baseline; flex-wrap: wrap; }
  #world-offer[hidden] { display: none; }
`;
document.head.append(style);

function element(tag, properties = {}, children = []) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

const sendButton =
    element("button", {id: "world-send", type: "button"}, ["Send to the world table"]);
const offerNote = element("span", {id: "world-note"}, [
  "Sends this run's recording: every key pressed, with the name and the answers typed. " +
      "The server replays it and ranks the score the replay reaches.",
]);
const offerRow = element("div", {id: "world-offer", hidden: true}, [sendButton, offerNote]);
const list = element("ol", {id: "world-list"});
const status = element("span", {id: "world-status", role: "status"});
const section = element("section", {id: "world", hidden: true, ariaLabel: "World table"}, [
  offerRow,
  element("h2", {}, ["World table"]),
  " ",
  status,
  list,
]);
document.getElementById("bar").after(section);

// The games sent in this page's life, marked also when there is no storage.
let sessionOwn = new Set();

function ownIds() {
  try {
    const stored = JSON.parse(localStorage.getItem(OWN_KEY) || "[]");
    return new Set(Array.isArray(stored) ? stored.filter((id) => typeof id === "string") : []);
  } catch {
    return new Set();
  }
}

function keepOwn(ids) {
  const own = ownIds();
  for (const id of ids) own.add(id);
  try {
    localStorage.setItem(OWN_KEY, JSON.stringify([...own].slice(-200)));
  } catch {
    // No storage: the entries are marked until the page is left.
  }
  sessionOwn = new Set([...sessionOwn, ...ids]);
}

function say(text) {
  status.textContent = text;
}

// The table's rows, every text put in as text: a name is shown as typed.
function showTable(games) {
  const own = new Set([...ownIds(), ...sessionOwn]);
  const rows = games.map((game) => {
    const watch = element("button", {type: "button", className: "watch"}, ["Watch"]);
    watch.title = `Replay ${game.name}'s game here`;
    watch.addEventListener("click", () => watchGame(game.id));
    const row = element("li", {}, [
      element("span", {className: "rank"}, [`${game.rank}.`]),
      " ",
      watch,
      " ",
      element("span", {className: "score"}, [String(game.score)]),
      " ",
      element("span", {className: "name"}, [game.name]),
      ` ${String(game.date).slice(0, 10)}`,
    ]);
    if (own.has(game.id)) {
      row.classList.add("own");
      row.append(" (yours)");
    }
    return row;
  });
  list.replaceChildren(...rows);
  world.games = games.map((game) => ({...game, own: own.has(game.id)}));
}

// The table as the server has it now; no table at all without a server.
export async function refreshWorldTable() {
  let games;
  try {
    const answer = await fetch(new URL(`top?limit=${TOP}`, api), {cache: "no-store"});
    const type = answer.headers.get("Content-Type") || "";
    if (!answer.ok || !type.startsWith("application/json")) throw new Error(`${answer.status}`);
    games = (await answer.json()).games;
    if (!Array.isArray(games)) throw new Error("no table");
  } catch (error) {
    if (world.state !== "shown") {
      world.state = "absent";
      section.hidden = true;
    } else {
      say(`The world table cannot be read now (${error.message}).`);
    }
    return;
  }
  world.state = "shown";
  section.hidden = false;
  showTable(games);
}

// Plays the game's recording in the page, through a replay link of it.
async function watchGame(id) {
  try {
    const answer = await fetch(new URL(`games/${encodeURIComponent(id)}`, api));
    if (!answer.ok) throw new Error((await answer.text()).trim() || `${answer.status}`);
    const bytes = new Uint8Array(await answer.arrayBuffer());
    location.href = await replayLinkOf(bytes);
  } catch (error) {
    say(`That game cannot be watched: ${error.message}.`);
  }
}

let offered = null;  // the recording text the player may send

// After a game and at the end of a run: the run's recording so far.
export function offerToWorld(recording) {
  if (world.state !== "shown" || !recording) return;
  if (offered === recording) return;
  offered = recording;
  sendButton.disabled = false;
  offerRow.hidden = false;
}

// A new run, or a replay: nothing to send.
export function withdrawFromWorld() {
  offered = null;
  offerRow.hidden = true;
}

sendButton.addEventListener("click", async () => {
  if (!offered) return;
  const recording = offered;
  sendButton.disabled = true;
  say("Sending the recording...");
  let answer, text;
  try {
    answer = await fetch(new URL("games", api), {
      method: "POST",
      headers: {"Content-Type": "text/plain; charset=utf-8"},
      body: recording,
    });
    text = await answer.text();
  } catch (error) {
    say(`The recording could not be sent (${error.message}).`);
    sendButton.disabled = false;
    return;
  }
  if (!answer.ok) {
    // The server says why in one line.
    world.error = text.trim();
    say(`The world table did not take it: ${world.error}.`);
    sendButton.disabled = answer.status !== 429 && answer.status !== 503;
    return;
  }
  const games = JSON.parse(text).games;
  world.sent = games;
  keepOwn(games.map((game) => game.id));
  if (offered === recording) offerRow.hidden = true;
  const ranks = games.map((game) => `${game.name} ranks ${game.rank} with ${game.score}`);
  say(`Sent: ${ranks.join("; ")}.`);
  await refreshWorldTable();
});

refreshWorldTable();
