// The headless driver's videos played in headless Chromium: a short run (the
// credits, the banner and its beep, a question) written as a .webm and as a
// .mp4, each played in a <video> element of a page of its own to its end. The
// browser must find it as long as the run, 640 x 480, decode its frames and
// its sound, and end on the run's last picture (the end's PNG export, drawn
// beside it). Needs build/vorpax-headless ($VORPAX_BUILD_DIR) and chromium.
//
//   node --test tests/web/video_playback_test.mjs   (CTest: Video.PlaysToItsEndInHeadlessChromium)
import assert from "node:assert/strict";
import {spawnSync} from "node:child_process";
import {mkdtempSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {test} from "node:test";
import {pathToFileURL} from "node:url";

import {Browser} from "./browser.mjs";
import {headlessPath} from "./headless.mjs";
import {buildDir} from "./page_server.mjs";

// 2 s of the credits (the wait of 2.5 s is cut to 2), the banner for 0.7 s,
// then the question until the script runs out.
const SCRIPT = "+2500 key Enter\n+700 key Space\n";

// Plays the video and, once it has ended, reports what the element saw, and
// how far its last frame is from the end's picture: the mean difference of the
// channels, and the share of pixels more than a quarter of the range apart.
const PAGE = `<!doctype html>
<video id="video" muted playsinline></video>
<img id="end" src="end.png">
<script>
  const video = document.getElementById("video");
  const report = {ended: false, error: null, timeUpdates: 0};
  video.addEventListener("error", () => {
    report.error = video.error ? video.error.code + " " + video.error.message : "error";
  });
  video.addEventListener("timeupdate", () => report.timeUpdates++);
  video.addEventListener("ended", () => {
    const quality = video.getVideoPlaybackQuality();
    const canvas = document.createElement("canvas");
    canvas.width = 640;
    canvas.height = 480;
    const context = canvas.getContext("2d", {willReadFrequently: true});
    context.drawImage(video, 0, 0, 640, 480);
    const shown = context.getImageData(0, 0, 640, 480).data;
    context.drawImage(document.getElementById("end"), 0, 0);
    const wanted = context.getImageData(0, 0, 640, 480).data;
    let sum = 0;
    let far = 0;
    for (let i = 0; i < shown.length; i += 4) {
      let pixelFar = false;
      for (let c = 0; c < 3; c++) {
        const d = Math.abs(shown[i + c] - wanted[i + c]);
        sum += d;
        pixelFar = pixelFar || d > 64;
      }
      if (pixelFar) far++;
    }
    Object.assign(report, {
      ended: true,
      duration: video.duration,
      currentTime: video.currentTime,
      width: video.videoWidth,
      height: video.videoHeight,
      frames: quality.totalVideoFrames,
      audioBytes: video.webkitAudioDecodedByteCount,
      meanDifference: sum / (640 * 480 * 3),
      farPixels: far / (640 * 480),
    });
  });
  video.src = new URLSearchParams(location.search).get("video");
  video.play().catch((error) => { report.error = String(error); });
  window.report = report;
</script>`;

// The run's video and its end's picture, in a folder of the test's own.
function makeVideo(t, name) {
  const dir = mkdtempSync(join(tmpdir(), "vorpax-video-play-"));
  t.after(() => rmSync(dir, {recursive: true, force: true}));
  const run = spawnSync(
      headlessPath(buildDir()), ["--video", name, "--png", "end.png"],
      {cwd: dir, input: SCRIPT, encoding: "utf8", timeout: 60000});
  if (run.error) throw run.error;
  assert.equal(run.status, 3, run.stderr);
  assert.equal(run.stderr, "");
  writeFileSync(join(dir, "play.html"), PAGE);
  return dir;
}

// The video's length as the driver makes it: the frames up to the one that
// holds the end of the run, at 60 a second.
function frameCount(dir, name) {
  const probe = spawnSync(
      "ffprobe",
      [
        "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
        "stream=nb_read_frames", "-of", "csv=p=0", name
      ],
      {cwd: dir, encoding: "utf8"});
  if (probe.error) throw probe.error;
  return Number(probe.stdout.trim());
}

for (const name of ["run.webm", "run.mp4"]) {
  test(`a ${name.slice(4)} plays to its end in a <video> element`, async (t) => {
    const dir = makeVideo(t, name);
    const frames = frameCount(dir, name);
    assert.ok(frames > 2.5 * 60, `${frames} frames`);
    // The page reads back pixels of files beside it, as it could from its own site.
    const browser = await Browser.launch({extraArgs: ["--allow-file-access-from-files"]});
    t.after(() => browser.close());
    const page = pathToFileURL(join(dir, "play.html"));
    page.search = `?video=${name}`;
    await browser.goto(page.href);
    await browser.waitFor(
        "window.report.ended || window.report.error", {timeout: 60000, what: "the video's end"});
    const report = await browser.evaluate("window.report");
    assert.equal(report.error, null);
    assert.equal(report.width, 640);
    assert.equal(report.height, 480);
    // As long as its frames, give or take the sound's last packet.
    assert.ok(Math.abs(report.duration - frames / 60) < 0.05, `${report.duration} s`);
    assert.ok(Math.abs(report.currentTime - report.duration) < 0.05, `${report.currentTime} s`);
    // It was played, not jumped to the end: frames decoded, and the sound.
    assert.ok(report.timeUpdates > 3, `${report.timeUpdates} time updates`);
    assert.ok(report.frames > frames / 2, `${report.frames} of ${frames} frames decoded`);
    assert.ok(report.audioBytes > 0, "no sound decoded");
    // The last frame is the end's picture, as near as the codec keeps it.
    assert.ok(report.meanDifference < 2, `a mean difference of ${report.meanDifference}`);
    assert.ok(report.farPixels < 0.005, `${100 * report.farPixels}% of the pixels far off`);
  });
}
