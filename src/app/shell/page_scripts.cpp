/*
 * Holds the JavaScript that joins a page to the shell and builds the text to be injected. The
 * page's own world and the relay's world share the DOM but no script objects, so they talk through
 * events on the window that carry strings. A call goes from invoke() to the relay, which adds the
 * page's name and posts it to the message handler; the answer returns as a reply event. Events and
 * channel items take the other way, through the relay's deliver(), and are handed to callbacks by
 * number.
 */
#include "app/shell/page_scripts.hpp"

#include "app/shell/bridge.hpp"

namespace orv::app::shell {

namespace {

// __VAMON_INTERNALS__: invoke, callbacks, channels, events, the current window and
// local file addresses. Calls and answers cross to the relay as synchronous DOM events
// on the window (a string each way); deliveries come back the same way.
constexpr std::string_view internals_js = R"js(
(() => {
  if (window.__VAMON_INTERNALS__) return;
  const callbacks = new Map();
  let nextCallback = 1;
  const pending = new Map();
  let nextCall = 1;

  function transformCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id);
      if (callback) callback(data);
    });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function base64url(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }

  function invoke(cmd, args = {}, options) {
    return new Promise((resolve, reject) => {
      let message;
      try {
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          const bytes = args instanceof ArrayBuffer
            ? new Uint8Array(args)
            : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
          message = JSON.stringify({ kind: "invoke", cmd, raw: base64url(bytes) });
        } else {
          message = JSON.stringify({ kind: "invoke", cmd, args: args == null ? {} : args });
        }
      } catch (error) {
        reject(String(error));
        return;
      }
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      window.dispatchEvent(new MessageEvent("orvikan:call", { data: id + ":" + message }));
    });
  }

  window.addEventListener("orvikan:reply", (event) => {
    if (typeof event.data !== "string") return;
    const colon = event.data.indexOf(":");
    const id = Number(event.data.slice(0, colon));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    let answer;
    try {
      answer = JSON.parse(event.data.slice(colon + 1));
    } catch (error) {
      call.reject("unreadable answer");
      return;
    }
    if (answer[0]) call.resolve(answer[1]);
    else call.reject(answer[1]);
  });

  window.addEventListener("orvikan:deliver", (event) => {
    if (typeof event.data !== "string") return;
    let batch;
    try {
      batch = JSON.parse(event.data);
    } catch (error) {
      return;
    }
    for (const item of batch) {
      const target = callbacks.get("handler" in item ? item.handler : item.channel);
      if (!target) continue;
      try {
        target("handler" in item ? item.event : item);
      } catch (error) {
        console.error(error);
      }
    }
  });

  class Channel {
    #next = 0;
    #held = new Map();
    #end = null;
    constructor(onmessage) {
      this.onmessage = onmessage || (() => {});
      this.onend = null;
      this.id = transformCallback((item) => this.#receive(item));
    }
    #receive(item) {
      if (item.end) this.#end = item.index;
      else this.#held.set(item.index, item.message);
      while (this.#held.has(this.#next)) {
        const message = this.#held.get(this.#next);
        this.#held.delete(this.#next);
        this.#next += 1;
        try {
          this.onmessage(message);
        } catch (error) {
          console.error(error);
        }
      }
      if (this.#end !== null && this.#next >= this.#end) {
        unregisterCallback(this.id);
        if (this.onend) this.onend();
      }
    }
    toJSON() {
      return "__CHANNEL__:" + this.id;
    }
  }

  async function listen(event, handler) {
    const id = transformCallback(handler);
    let eventId;
    try {
      eventId = await invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: id });
    } catch (error) {
      unregisterCallback(id);
      throw error;
    }
    return async () => {
      unregisterCallback(id);
      await invoke("plugin:event|unlisten", { event, eventId });
    };
  }

  function convertFileSrc(filePath, protocol = "asset") {
    return protocol + "://localhost/" + encodeURIComponent(filePath);
  }

  const label = __LABEL__;
  Object.defineProperty(window, "__VAMON_INTERNALS__", {
    value: Object.freeze({
      invoke,
      transformCallback,
      unregisterCallback,
      Channel,
      listen,
      convertFileSrc,
      metadata: Object.freeze({
        currentWindow: Object.freeze({ label }),
        currentWebview: Object.freeze({ windowLabel: label, label }),
      }),
    }),
  });
})();
)js";

// A left press on an element that itself carries data-vamon-drag-region (not "false"):
// one press moves the window, a double press maximises or restores it.
constexpr std::string_view drag_region_js = R"js(
document.addEventListener("mousedown", (event) => {
  const element = event.target;
  if (!(element instanceof Element) || event.button !== 0) return;
  const region = element.getAttribute("data-vamon-drag-region");
  if (region === null || region === "false") return;
  const command = event.detail === 1 ? "start_dragging" : event.detail === 2 ? "internal_toggle_maximize" : null;
  if (!command) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  window.__VAMON_INTERNALS__.invoke("plugin:window|" + command, {
    label: window.__VAMON_INTERNALS__.metadata.currentWindow.label,
  });
});
)js";

// A click on a link with target "_blank" to a web, mail or telephone address opens it in
// the user's program for it instead of the web view.
constexpr std::string_view link_js = R"js(
document.addEventListener("click", (event) => {
  const anchor = event.target instanceof Element ? event.target.closest("a") : null;
  if (!anchor) return;
  const address = anchor.href;
  const outside = ["http://", "https://", "mailto:", "tel:"].some((prefix) => address && address.startsWith(prefix));
  if (!outside || anchor.target !== "_blank") return;
  event.preventDefault();
  window.__VAMON_INTERNALS__.invoke("plugin:shell|open", { path: address });
});
)js";

// alert and confirm as native dialogs; confirm answers with a promise.
constexpr std::string_view dialog_js = R"js(
window.alert = (message) => {
  window.__VAMON_INTERNALS__.invoke("plugin:dialog|message", { message: String(message) });
};
window.confirm = (message) => window.__VAMON_INTERNALS__.invoke("plugin:dialog|confirm", { message: String(message) });
)js";

// Runs in the shell's own world: only it sees the message handler. It admits calls only
// from its own window, and only in a top-level page of the application's scheme.
constexpr std::string_view relay_js = R"js(
(() => {
  if (window.top !== window || location.protocol !== "orvikan:" || location.host !== "localhost") return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvikan;
  if (!handler) return;
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  const page = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  handler.postMessage(JSON.stringify({ kind: "hello", page }));

  const reply = (id, answer) =>
    window.dispatchEvent(new MessageEvent("orvikan:reply", { data: id + ":" + answer }));
  window.addEventListener("orvikan:call", (event) => {
    if (typeof event.data !== "string") return;
    const colon = event.data.indexOf(":");
    const id = event.data.slice(0, colon);
    const body = event.data.slice(colon + 1);
    if (colon < 1 || body[0] !== "{") return;
    const message = '{"page":"' + page + '",' + body.slice(1);
    // A call the shell never answers stays unanswered here too.
    handler.postMessage(message).then(
      (answer) => typeof answer === "string" && reply(id, answer),
      (error) => reply(id, JSON.stringify([false, String((error && error.message) || error)])));
  });
  Object.defineProperty(window, "__orvikanRelay", {
    value: Object.freeze({
      deliver(target, batch) {
        if (target === page) window.dispatchEvent(new MessageEvent("orvikan:deliver", { data: batch }));
      },
    }),
  });
})();
)js";

}  // namespace

// Builds one text for the page's world. Each call in it gets a number and leaves as a string such
// as 1:{"kind":"invoke",...}. Its promise is stored under that number before the event goes out,
// so answers may come in any order, and one without a stored promise is ignored. An answer is a
// JSON array: the first item tells success from failure, the second is the value the promise
// resolves or rejects with. Raw bytes travel as base64url text, encoded in pieces of 0x8000 bytes
// because a function call takes only so many arguments.
std::string page_world_script(std::string_view label) {
  // A Channel in this text hands messages on by index, not by arrival. If message 1 comes first it
  // is held, and message 0 then releases both. An end with index 2 unregisters the callback only
  // once 0 and 1 are through, so an end that overtakes messages loses none of them.
  std::string internals(internals_js);
  // The 9 is the length of the placeholder, which stands in the script without quotes: the literal
  // has to bring its own. The placeholder must stay in the text, since replace() throws when
  // find() returns npos.
  internals.replace(internals.find("__LABEL__"), 9, js_string_literal(label));
  std::string out = std::move(internals);
  // The internals come first because the other scripts use that global. Each piece ends with a
  // semicolon and a line break, so the next cannot run into it. Their calls pass the same
  // permission check as the page's own: dragging, opening links and the dialogs work only while
  // main_capability() grants those commands.
  out += drag_region_js;
  out += link_js;
  out += dialog_js;
  return out;
}

// The relay names each load with 16 random bytes, written as 32 hex digits. It posts the hello
// before it listens for calls, so begin_page() learns the name before a call bears it. The name is
// then spliced into the text of every call: {"kind":... becomes {"page":"<name>","kind":...
// without parsing. This needs an object with at least one member after the brace, which invoke()
// provides by always writing the kind.
std::string relay_script() { return std::string(relay_js); }

// A batch that comes too late is dropped without an error: after a new load the relay holds
// another name, and its deliver() compares the two. In a page where the relay left early there is
// no __orvikanRelay, and the first half of the expression ends it.
std::string delivery_script(std::string_view page, std::string_view batch) {
  // The batch goes in as a string literal, not as an array, because the page's listener takes only
  // string data and parses it itself. Page "ab" with the batch [] gives deliver("ab","[]").
  return "window.__orvikanRelay && window.__orvikanRelay.deliver(" + js_string_literal(page) + "," +
         js_string_literal(batch) + ");";
}

}  // namespace orv::app::shell
