// An outside audit of the published page (build-web/site/, served by
// scripts/serve-web.mjs): Lighthouse, pinned by tests/web/audit/ and
// installed by ./test with npm into build-web/audit/, run on Debian's
// chromium (CHROME_PATH) with its mobile and its desktop settings, scores 100
// in performance, accessibility, best practices and SEO.
//
//   node --test tests/web/lighthouse_test.mjs   (CTest: WebSite.LighthouseScoresFull)
import assert from "node:assert/strict";
import {spawn} from "node:child_process";
import {existsSync, mkdtempSync, readFileSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {test} from "node:test";

import {chromiumPath} from "./browser.mjs";
import {sourceDir, startServer} from "./page_server.mjs";

const CATEGORIES = ["performance", "accessibility", "best-practices", "seo"];

function lighthousePath() {
  const cli = join(
      process.env.VORPAX_WEB_DIR || join(sourceDir, "build-web"),
      "audit/node_modules/lighthouse/cli/index.js");
  if (!existsSync(cli)) {
    throw new Error(
        `${cli} is missing: ./test installs it (npm ci in build-web/audit/ ` +
        "from tests/web/audit/package-lock.json)");
  }
  return cli;
}

// One Lighthouse run of the address: its report (the JSON).
async function audit(url, settings) {
  const dir = mkdtempSync(join(tmpdir(), "vorpax-lighthouse-"));
  try {
    const report = join(dir, "report.json");
    // Chromium refuses to start as root with its sandbox; users are not root.
    const flags = ["--headless", ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])];
    const args = [
      lighthousePath(), url, ...settings, `--only-categories=${CATEGORIES.join(",")}`,
      "--output=json", `--output-path=${report}`, `--chrome-flags=${flags.join(" ")}`, "--quiet"
    ];
    const child = spawn(process.execPath, args, {
      env: {...process.env, CHROME_PATH: chromiumPath(), TMPDIR: dir},
      stdio: ["ignore", "ignore", "pipe"]
    });
    let errors = "";
    child.stderr.on("data", (data) => {
      errors = (errors + data).slice(-4000);
    });
    const timer = setTimeout(() => child.kill("SIGKILL"), 50000);
    const code = await new Promise((resolve) => child.once("exit", resolve));
    clearTimeout(timer);
    assert.equal(code, 0, `lighthouse failed: ${errors}`);
    return JSON.parse(readFileSync(report, "utf8"));
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// Each category's score, and the audits that cost it points.
function scoresOf(report) {
  const scores = {};
  const lost = [];
  for (const id of CATEGORIES) {
    const category = report.categories[id];
    scores[id] = Math.round(category.score * 100);
    for (const ref of category.auditRefs) {
      const result = report.audits[ref.id];
      if (ref.weight > 0 && result.score !== null && result.score < 1)
        lost.push(`${id}: ${result.title} (${result.displayValue ?? result.score})`);
    }
  }
  return {scores, lost};
}

for (const [name, settings] of [["mobile", []], ["desktop", ["--preset=desktop"]]]) {
  test(
      `the published page scores 100 in every category on ${name}`, {timeout: 120000},
      async (t) => {
        const server = await startServer();
        t.after(() => server.stop());
        let {scores, lost} = scoresOf(await audit(server.url, settings));
        // Performance is measured on a machine that others share: a run
        // that lost points there alone, to a burst of load, is run once more.
        const others = CATEGORIES.filter((id) => id !== "performance");
        if (scores.performance < 100 && others.every((id) => scores[id] === 100)) {
          console.log(`performance ${scores.performance} (${lost.join("; ")}): once more`);
          ({scores, lost} = scoresOf(await audit(server.url, settings)));
        }
        console.log(`${name}: ${JSON.stringify(scores)}`);
        assert.deepEqual(
            scores, Object.fromEntries(CATEGORIES.map((id) => [id, 100])),
            `points lost: ${lost.join("; ")}`);
      });
}
