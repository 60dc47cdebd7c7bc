// A WebSocket client (RFC 6455) of the few calls the tests' Firefox driver
// needs, on node:http, so that it runs on any Node.js the project takes (its
// own WebSocket is behind a flag before Node.js 22): text messages both ways,
// pings answered, closed either way.
import {createHash, randomBytes} from "node:crypto";
import {request} from "node:http";

const GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const TEXT = 1, CLOSE = 8, PING = 9, PONG = 10;

export class WebSocketClient {
  // Opens ws://HOST:PORT/PATH; resolves once the server has taken the upgrade.
  static connect(address) {
    const url = new URL(address);
    if (url.protocol !== "ws:") throw new Error(`${address} is no ws:// address`);
    const key = randomBytes(16).toString("base64");
    const accept = createHash("sha1").update(key + GUID).digest("base64");
    return new Promise((resolve, reject) => {
      const req = request({
        host: url.hostname,
        port: url.port,
        path: url.pathname + url.search,
        headers: {
          Connection: "Upgrade",
          Upgrade: "websocket",
          "Sec-WebSocket-Version": "13",
          "Sec-WebSocket-Key": key,
        },
      });
      req.on("upgrade", (response, socket, head) => {
        if (response.headers["sec-websocket-accept"] !== accept) {
          socket.destroy();
          reject(new Error(`${address} answered the upgrade wrongly`));
          return;
        }
        resolve(new WebSocketClient(socket, head));
      });
      req.on("response", (response) => {
        response.resume();
        reject(new Error(`${address} refused the upgrade (${response.statusCode})`));
      });
      req.on("error", reject);
      req.end();
    });
  }

  onmessage = () => {};  // called with each text message
  onclose = () => {};
  #socket;
  #buffer = Buffer.alloc(0);
  #parts = [];  // a fragmented message's payloads so far
  #closed = false;

  constructor(socket, head) {
    this.#socket = socket;
    socket.setNoDelay(true);
    socket.on("data", (data) => this.#receive(data));
    socket.on("close", () => this.#ended());
    socket.on("error", () => this.#ended());
    if (head.length) this.#receive(head);
  }

  #ended() {
    if (this.#closed) return;
    this.#closed = true;
    this.onclose();
  }

  #receive(data) {
    this.#buffer = Buffer.concat([this.#buffer, data]);
    for (;;) {
      const frame = this.#frame();
      if (!frame) return;
      const {fin, opcode, payload} = frame;
      if (opcode === PING) {
        this.#write(PONG, payload);
      } else if (opcode === CLOSE) {
        this.close();
      } else if (opcode === TEXT || opcode === 0) {
        this.#parts.push(payload);
        if (fin) {
          const message = Buffer.concat(this.#parts).toString("utf8");
          this.#parts = [];
          this.onmessage(message);
        }
      }
    }
  }

  // The next whole frame of the buffer (taken off it), or null.
  #frame() {
    const b = this.#buffer;
    if (b.length < 2) return null;
    const masked = (b[1] & 0x80) !== 0;
    let length = b[1] & 0x7f, at = 2;
    if (length === 126) {
      if (b.length < 4) return null;
      length = b.readUInt16BE(2);
      at = 4;
    } else if (length === 127) {
      if (b.length < 10) return null;
      length = Number(b.readBigUInt64BE(2));
      at = 10;
    }
    const mask = masked ? b.subarray(at, at + 4) : null;
    if (masked) at += 4;
    if (b.length < at + length) return null;
    const payload = Buffer.from(b.subarray(at, at + length));
    if (mask) {
      for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i % 4];
    }
    this.#buffer = b.subarray(at + length);
    return {fin: (b[0] & 0x80) !== 0, opcode: b[0] & 0x0f, payload};
  }

  // One frame, masked as a client's must be.
  #write(opcode, payload) {
    if (this.#closed) return;
    const length = payload.length;
    const header = length < 126 ? Buffer.alloc(2) :
        length < 65536          ? Buffer.alloc(4) :
                                  Buffer.alloc(10);
    header[0] = 0x80 | opcode;
    if (length < 126) {
      header[1] = 0x80 | length;
    } else if (length < 65536) {
      header[1] = 0x80 | 126;
      header.writeUInt16BE(length, 2);
    } else {
      header[1] = 0x80 | 127;
      header.writeBigUInt64BE(BigInt(length), 2);
    }
    const mask = randomBytes(4);
    const masked = Buffer.from(payload);
    for (let i = 0; i < masked.length; i++) masked[i] ^= mask[i % 4];
    this.#socket.write(Buffer.concat([header, mask, masked]));
  }

  send(text) {
    if (this.#closed) throw new Error("the WebSocket is closed");
    this.#write(TEXT, Buffer.from(text, "utf8"));
  }

  close() {
    if (this.#closed) return;
    this.#write(CLOSE, Buffer.alloc(0));
    this.#socket.end();
    this.#ended();
  }
}
