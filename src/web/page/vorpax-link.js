// Replay links: the page's own address with a recording in its fragment,
// #replay=DATA, DATA the recording compressed with the browser's deflate-raw
// (CompressionStream) and written in base64url (RFC 4648's URL alphabet, no
// padding). A fragment never leaves the browser: the link's server sees only
// the page's address.
/* global CompressionStream, DecompressionStream */
import * as protocol from "./vorpax-protocol.js";

export const REPLAY_FRAGMENT = "#replay=";

// Why a link's fragment is no recording, in words that follow "does not decode: ".
export class LinkError extends Error {}

function toBase64Url(bytes) {
  let text = "";
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// The bytes, or null for text that is no base64url.
function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const padded =
      text.replace(/-/g, "+").replace(/_/g, "/") + "=".repeat((4 - (text.length % 4)) % 4);
  try {
    return Uint8Array.from(atob(padded), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

async function deflated(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate-raw"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The inflated bytes; a LinkError for data that does not inflate, or that
// inflates past the largest recording the page replays (read no further).
async function inflated(bytes) {
  const reader =
      new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw")).getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    let chunk;
    try {
      chunk = await reader.read();
    } catch {
      throw new LinkError("its data does not inflate (it is cut short or damaged)");
    }
    if (chunk.done) break;
    size += chunk.value.length;
    if (size > protocol.MAX_REPLAY_BYTES) {
      reader.cancel().catch(() => {});
      const mib = protocol.MAX_REPLAY_BYTES / (1024 * 1024);
      throw new LinkError(`its data inflates to more than ${mib} MiB, more than any recording`);
    }
    parts.push(chunk.value);
  }
  const whole = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}

// The link that replays the recording (bytes), on the page at `address`.
export async function replayLinkOf(recording, address = location.href) {
  const page = new URL(address);
  page.hash = "";
  return `${page.href}${REPLAY_FRAGMENT}${toBase64Url(await deflated(recording))}`;
}

// The recording's bytes in a fragment that starts with REPLAY_FRAGMENT; a
// LinkError when they cannot be had.
export async function recordingOfFragment(fragment) {
  const bytes = fromBase64Url(fragment.slice(REPLAY_FRAGMENT.length));
  if (bytes === null) throw new LinkError("its data is no base64url");
  if (bytes.length === 0) throw new LinkError("it holds no data");
  return inflated(bytes);
}
