// Debian's Firefox ESR, headless, for the page's tests: driven over WebDriver
// BiDi, which Firefox speaks itself on --remote-debugging-port (a WebSocket,
// websocket.mjs). One page a browser, in a profile of its own. The same calls
// as browser.mjs's where the tests share them: goto, evaluate, waitFor,
// press, keyDown, keyUp.
import {spawn} from "node:child_process";
import {accessSync, constants, writeFileSync} from "node:fs";
import {mkdtemp, rm} from "node:fs/promises";
import {tmpdir} from "node:os";
import {delimiter, join} from "node:path";

import {WebSocketClient} from "./websocket.mjs";

export function firefoxPath() {
  const candidates = process.env.VORPAX_FIREFOX ? [process.env.VORPAX_FIREFOX] :
                                                  (process.env.PATH || "")
                                                      .split(delimiter)
                                                      .filter(Boolean)
                                                      .map((dir) => join(dir, "firefox-esr"));
  for (const path of candidates) {
    try {
      accessSync(path, constants.X_OK);
      return path;
    } catch {
      // the next one
    }
  }
  throw new Error(
      process.env.VORPAX_FIREFOX ?
          `VORPAX_FIREFOX=${process.env.VORPAX_FIREFOX} is no program` :
          "firefox-esr is not on PATH: install Debian's firefox-esr or set VORPAX_FIREFOX");
}

// WebDriver's codes of the keys that type no character of their own.
const KEY_VALUES = {
  Enter: "\uE007",
  Backspace: "\uE003",
  Tab: "\uE004",
  Escape: "\uE00C",
  Shift: "\uE008",
  Control: "\uE009",
  Alt: "\uE00A",
  F1: "\uE031",
  ArrowLeft: "\uE012",
  ArrowUp: "\uE013",
  ArrowRight: "\uE014",
  ArrowDown: "\uE015",
};

function keyValue({key}) {
  if ([...key].length === 1) return key;
  if (!KEY_VALUES[key]) throw new Error(`no WebDriver key for ${key}`);
  return KEY_VALUES[key];
}

// The profile's settings: no first-run pages, updates or reports, and sound
// that may start without a click.
const PREFERENCES = {
  "browser.shell.checkDefaultBrowser": false,
  "browser.startup.homepage_override.mstone": "ignore",
  "datareporting.policy.dataSubmissionEnabled": false,
  "app.update.disabledForTesting": true,
  "media.autoplay.default": 0,
  "media.autoplay.blocking_policy": 0,
};

export class Firefox {
  static async launch({width = 1024, height = 768} = {}) {
    const profile = await mkdtemp(join(tmpdir(), "vorpax-firefox-"));
    writeFileSync(
        join(profile, "user.js"),
        Object.entries(PREFERENCES)
            .map(([name,
                   value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`)
            .join(""));
    const args = [
      "--headless", "--no-remote", "--profile", profile, "--remote-debugging-port", "0",
      `--window-size=${width},${height}`, "about:blank"
    ];
    let child;
    try {
      child = spawn(firefoxPath(), args, {stdio: ["ignore", "ignore", "pipe"]});
    } catch (error) {
      await rm(profile, {recursive: true, force: true});
      throw error;
    }
    const browser = new Firefox(child, profile);
    try {
      await browser.#open();
    } catch (error) {
      await browser.close();
      throw error;
    }
    return browser;
  }

  #child;
  #profile;
  #socket = null;
  #nextId = 1;
  #pending = new Map();
  #stderr = "";
  #context = null;
  console = [];  // {type, text} of the page's console and its uncaught errors

  constructor(child, profile) {
    this.#child = child;
    this.#profile = profile;
    child.stderr.on("data", (data) => {
      this.#stderr = (this.#stderr + data).slice(-8000);
    });
  }

  // The address Firefox prints once it listens.
  #address() {
    return new Promise((resolve, reject) => {
      const timer =
          setTimeout(() => reject(new Error(`firefox did not listen: ${this.#stderr}`)), 30000);
      const look = () => {
        const found = this.#stderr.match(/WebDriver BiDi listening on (ws:\/\/\S+)/);
        if (!found) return;
        clearTimeout(timer);
        this.#child.stderr.off("data", look);
        resolve(found[1]);
      };
      this.#child.stderr.on("data", look);
      this.#child.once("exit", (code) => {
        clearTimeout(timer);
        reject(new Error(`firefox exited (${code}): ${this.#stderr}`));
      });
      look();
    });
  }

  async #open() {
    const address = await this.#address();
    this.#socket = await WebSocketClient.connect(`${address}/session`);
    this.#socket.onmessage = (text) => this.#receive(JSON.parse(text));
    this.#socket.onclose = () => {
      for (const {reject} of this.#pending.values())
        reject(new Error(`firefox closed the connection: ${this.#stderr}`));
      this.#pending.clear();
    };
    await this.send("session.new", {capabilities: {}});
    const {contexts} = await this.send("browsingContext.getTree", {});
    this.#context = contexts[0].context;
    await this.send("session.subscribe", {events: ["log.entryAdded"]});
  }

  #receive(message) {
    if (message.id !== undefined && this.#pending.has(message.id)) {
      const {resolve, reject} = this.#pending.get(message.id);
      this.#pending.delete(message.id);
      if (message.type === "error")
        reject(new Error(`${message.error}: ${message.message}`));
      else
        resolve(message.result);
    } else if (message.method === "log.entryAdded") {
      const entry = message.params;
      this.console.push(
          {type: entry.type === "javascript" ? "exception" : entry.level, text: entry.text});
    }
  }

  // A WebDriver BiDi command.
  send(method, params) {
    const id = this.#nextId++;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, {resolve, reject});
      this.#socket.send(JSON.stringify({id, method, params}));
    });
  }

  async goto(url) {
    await this.send("browsingContext.navigate", {context: this.#context, url, wait: "complete"});
  }

  // The value of an expression in the page (promises awaited), as JSON
  // carries it.
  async evaluate(expression) {
    const reply = await this.send("script.evaluate", {
      expression: `(async () => JSON.stringify(await (${expression})))()`,
      target: {context: this.#context},
      awaitPromise: true,
      resultOwnership: "none",
    });
    if (reply.type === "exception") throw new Error(reply.exceptionDetails.text);
    return reply.result.type === "string" ? JSON.parse(reply.result.value) : undefined;
  }

  // Waits until the expression is true in the page; fails after `timeout` ms
  // with what the page said.
  async waitFor(expression, {timeout = 20000, what = expression} = {}) {
    const until = Date.now() + timeout;
    let lastError = null;
    for (;;) {
      try {
        if (await this.evaluate(`Boolean(${expression})`)) return;
        lastError = null;
      } catch (error) {
        lastError = error;
      }
      if (Date.now() > until) {
        const said = this.console.map((c) => `${c.type}: ${c.text}`).join("\n");
        const failed = lastError ? ` (last: ${lastError.message})` : "";
        throw new Error(`timed out waiting for ${what}${failed}; the page said:\n${said}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  }

  #keys(actions) {
    return this.send("input.performActions", {
      context: this.#context,
      actions: [{type: "key", id: "keyboard", actions}],
    });
  }

  // A key of keys.mjs pressed and let go of.
  async press(key) {
    const value = keyValue(key);
    await this.#keys([{type: "keyDown", value}, {type: "keyUp", value}]);
  }

  async keyDown(key) {
    await this.#keys([{type: "keyDown", value: keyValue(key)}]);
  }

  async keyUp(key) {
    await this.#keys([{type: "keyUp", value: keyValue(key)}]);
  }

  async close() {
    if (this.#socket) this.#socket.close();
    if (this.#child.exitCode === null && this.#child.signalCode === null) {
      const exited = new Promise((resolve) => this.#child.once("exit", resolve));
      this.#child.kill("SIGTERM");
      const timer = setTimeout(() => this.#child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
    }
    await rm(this.#profile, {recursive: true, force: true});
  }
}
