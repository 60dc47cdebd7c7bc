// Headless Chromium for the page's tests, driven over the DevTools protocol on
// a pipe (--remote-debugging-pipe): no npm package, no port. One page per
// browser; its console messages and uncaught errors are kept.
import {spawn} from "node:child_process";
import {accessSync, constants} from "node:fs";
import {mkdtemp, rm} from "node:fs/promises";
import {tmpdir} from "node:os";
import {delimiter, join} from "node:path";

// The browser: $VORPAX_CHROMIUM, else Debian's chromium on PATH; an error that
// says how to get it when there is none.
export function chromiumPath() {
  const candidates = process.env.VORPAX_CHROMIUM ?
      [process.env.VORPAX_CHROMIUM] :
      (process.env.PATH || "").split(delimiter).filter(Boolean).map((dir) => join(dir, "chromium"));
  for (const path of candidates) {
    try {
      accessSync(path, constants.X_OK);
      return path;
    } catch {
      // the next one
    }
  }
  throw new Error(
      process.env.VORPAX_CHROMIUM ?
          `VORPAX_CHROMIUM=${process.env.VORPAX_CHROMIUM} is no program` :
          "chromium is not on PATH: install Debian's chromium (apt-get install chromium) or set VORPAX_CHROMIUM");
}

export class Browser {
  static async launch({width = 1024, height = 768, extraArgs = []} = {}) {
    const profile = await mkdtemp(join(tmpdir(), "vorpax-chromium-"));
    const args = [
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--autoplay-policy=no-user-gesture-required",
      "--mute-audio",
      `--user-data-dir=${profile}`,
      `--window-size=${width},${height}`,
      "--remote-debugging-pipe",
      ...extraArgs,
      "about:blank",
    ];
    // Chromium refuses to start as root with its sandbox; users are not root.
    if (process.getuid?.() === 0) args.unshift("--no-sandbox");
    let child;
    try {
      child = spawn(chromiumPath(), args, {stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"]});
    } catch (error) {
      await rm(profile, {recursive: true, force: true});
      throw error;
    }
    const browser = new Browser(child, profile);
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
  #nextId = 1;
  #pending = new Map();
  #buffer = "";
  #listeners = [];
  #session = null;
  #stderr = "";
  #downloads = null;
  console = [];  // {type, text} of the page's console and its uncaught errors
  workers = [];  // the URLs of the workers the page started (after watchWorkers)

  constructor(child, profile) {
    this.#child = child;
    this.#profile = profile;
    child.stderr.on("data", (data) => {
      this.#stderr = (this.#stderr + data).slice(-4000);
    });
    child.stdio[4].on("data", (data) => this.#receive(data));
    const fail = (why) => {
      for (const {reject} of this.#pending.values()) reject(new Error(`${why}: ${this.#stderr}`));
      this.#pending.clear();
    };
    child.on("exit", () => fail("chromium exited"));
    child.on("error", (error) => fail(`chromium did not start (${error.message})`));
  }

  #receive(data) {
    this.#buffer += data.toString("utf8");
    let end;
    while ((end = this.#buffer.indexOf("\0")) >= 0) {
      const message = JSON.parse(this.#buffer.slice(0, end));
      this.#buffer = this.#buffer.slice(end + 1);
      if (message.id && this.#pending.has(message.id)) {
        const {resolve, reject} = this.#pending.get(message.id);
        this.#pending.delete(message.id);
        if (message.error)
          reject(new Error(`${message.error.message} (${message.error.data || ""})`));
        else
          resolve(message.result);
      } else if (message.method) {
        for (const listener of this.#listeners) listener(message);
      }
    }
  }

  // A DevTools command, to the page's session unless told otherwise.
  send(method, params = {}, sessionId = this.#session) {
    const id = this.#nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      if (this.#child.exitCode !== null || this.#child.signalCode !== null) {
        reject(new Error(`chromium has exited: ${this.#stderr}`));
        return;
      }
      this.#pending.set(id, {resolve, reject});
      this.#child.stdio[3].write(JSON.stringify(message) + "\0");
    });
  }

  // The browser's own process, the root of its process tree.
  get pid() {
    return this.#child.pid;
  }

  on(listener) {
    this.#listeners.push(listener);
  }

  async #open() {
    const {targetInfos} = await this.send("Target.getTargets", {}, null);
    const target = targetInfos.find((t) => t.type === "page");
    const {sessionId} =
        await this.send("Target.attachToTarget", {targetId: target.targetId, flatten: true}, null);
    this.#session = sessionId;
    this.on((message) => {
      if (message.method === "Runtime.consoleAPICalled") {
        const text = message.params.args.map((a) => a.value ?? a.description ?? "").join(" ");
        this.console.push({type: message.params.type, text});
      } else if (message.method === "Runtime.exceptionThrown") {
        const details = message.params.exceptionDetails;
        this.console.push(
            {type: "exception", text: details.exception?.description || details.text});
      }
    });
    await this.send("Runtime.enable");
    await this.send("Page.enable");
  }

  // From now on, the dedicated workers the page starts are noted in `workers`
  // (the browser attaches to each and lets it run at once).
  async watchWorkers() {
    this.on((message) => {
      if (message.method === "Target.attachedToTarget" &&
          message.params.targetInfo.type === "worker") {
        this.workers.push(message.params.targetInfo.url);
        this.send("Runtime.runIfWaitingForDebugger", {}, message.params.sessionId).catch(() => {});
      }
    });
    await this.send(
        "Target.setAutoAttach", {autoAttach: true, waitForDebuggerOnStart: false, flatten: true});
  }

  #loaded() {
    return new Promise((resolve) => this.on((m) => {
      if (m.method === "Page.loadEventFired" && m.sessionId === this.#session) resolve();
    }));
  }

  // Loads the address and waits for the load event.
  async goto(url) {
    const loaded = this.#loaded();
    await this.send("Page.navigate", {url});
    await loaded;
  }

  // Loads the page again, as the browser's reload does: by default as a
  // hard reload, which asks the server past the caches and the service
  // worker; {ignoreCache: false} as a plain one, which the service worker answers.
  async reload({ignoreCache = true} = {}) {
    const loaded = this.#loaded();
    await this.send("Page.reload", {ignoreCache});
    await loaded;
  }

  // The value of an expression in the page (promises awaited).
  async evaluate(expression) {
    const {result, exceptionDetails} =
        await this.send("Runtime.evaluate", {expression, awaitPromise: true, returnByValue: true});
    if (exceptionDetails) {
      throw new Error(exceptionDetails.exception?.description || exceptionDetails.text);
    }
    return result.value;
  }

  // Waits until the expression is true in the page; fails after `timeout` ms
  // with what the page said.
  // An expression that cannot be evaluated yet (the page is between two
  // documents, as in a reload) counts as false until then.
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

  // The page as a PNG (bytes).
  async screenshot() {
    const {data} = await this.send("Page.captureScreenshot", {format: "png"});
    return Buffer.from(data, "base64");
  }

  // Presses and lets go of a key, as a keyboard does: `code` is the
  // KeyboardEvent.code, `key` what it types (or its name), `text` the text it
  // types (none for keys without one). Modifiers: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift.
  async press(key) {
    await this.keyDown(key);
    await this.keyUp(key);
  }

  // The two halves of a press, for keys held while others are pressed.
  async keyDown({code, key, text = "", modifiers = 0, keyCode = 0, location = 0}) {
    await this.send("Input.dispatchKeyEvent", {
      type: text ? "keyDown" : "rawKeyDown",
      text,
      unmodifiedText: text,
      code,
      key,
      modifiers,
      windowsVirtualKeyCode: keyCode,
      location,
    });
  }

  async keyUp({code, key, modifiers = 0, keyCode = 0, location = 0}) {
    await this.send(
        "Input.dispatchKeyEvent",
        {type: "keyUp", code, key, modifiers, windowsVirtualKeyCode: keyCode, location});
  }

  // Clicks the middle of the element the CSS selector finds, as a mouse does,
  // once it is shown (within `timeout` ms).
  async click(selector, {timeout = 10000} = {}) {
    const shown = `document.querySelector(${JSON.stringify(selector)})?.checkVisibility()`;
    await this.waitFor(shown, {timeout, what: `${selector} shown`});
    const where = await this.evaluate(`(() => {
      const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return {x: box.x + box.width / 2, y: box.y + box.height / 2};
    })()`);
    for (const type of ["mousePressed", "mouseReleased"]) {
      await this.send(
          "Input.dispatchMouseEvent",
          {type, x: where.x, y: where.y, button: "left", clickCount: 1});
    }
  }

  // From now on, the page's downloads are saved in `dir` under the names the
  // page gives them; `downloaded()` waits for the next one to be complete and
  // returns its name.
  async downloadTo(dir) {
    this.#downloads = {names: new Map(), done: []};
    this.on((message) => {
      if (message.method === "Browser.downloadWillBegin") {
        this.#downloads.names.set(message.params.guid, message.params.suggestedFilename);
      } else if (
          message.method === "Browser.downloadProgress" && message.params.state === "completed") {
        this.#downloads.done.push(this.#downloads.names.get(message.params.guid));
      }
    });
    await this.send(
        "Browser.setDownloadBehavior", {behavior: "allow", downloadPath: dir, eventsEnabled: true},
        null);
  }

  async downloaded({timeout = 10000} = {}) {
    const until = Date.now() + timeout;
    while (this.#downloads.done.length === 0) {
      if (Date.now() > until) throw new Error("no download was completed");
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    return this.#downloads.done.shift();
  }

  // Lets the page at `origin` write to the clipboard and read it back.
  async allowClipboard(origin) {
    await this.send(
        "Browser.grantPermissions",
        {origin, permissions: ["clipboardReadWrite", "clipboardSanitizedWrite"]}, null);
  }

  // Ends the browser (killed when it does not close within 5 s) and removes
  // its profile.
  async close() {
    const child = this.#child;
    const exited = new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined)
        resolve();
      else
        child.once("exit", resolve);
    });
    const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
    await Promise.race([this.send("Browser.close", {}, null), exited])
        .catch(() => child.kill("SIGKILL"));
    await exited;
    clearTimeout(timer);
    await rm(this.#profile, {recursive: true, force: true});
  }
}
