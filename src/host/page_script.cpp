/*
 * Builds the script injected into the page by filling named placeholders in one fixed JavaScript
 * text, and builds the small scripts that later push events into it. The injected script defines a
 * frozen `window.vorlint` over the shell's message handler. Its `post` reduces arguments to what
 * JSON carries, sends strings at or above the large-text size over the shell's side path when one
 * exists, and parses each answer from the core's JSON text. Events reach the page only through
 * `window.__vorlintEmit`, which `event_script` calls; events that arrive before the first `listen`
 * for them are queued, up to 64 per event.
 */
#include "host/page_script.hpp"

#include <nlohmann/json.hpp>

#include "host/bridge.hpp"
#include "host/dispatcher.hpp"
#include "shell/defaults.hpp"

namespace vorlint::host {
namespace {

// Kept in one piece so that every backend injects the very same object.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers[HANDLER];
  const fileUrlBase = FILE_URL_BASE;
  // Where texts of LARGE characters or more travel instead of inside a
  // message (null where the shell offers no such path): every message is
  // copied and converted on the main threads of the web and UI processes, and
  // a subtitle script of 40 MB held the window for over a second that way.
  const textUrlBase = TEXT_URL_BASE;
  const LARGE = LARGE_TEXT;
  const listeners = new Map();
  // Events that come before the page has ever listened for them (a drop on the
  // window while the page still starts) wait for its first listener.
  const early = new Map();
  const heard = new Set();
  const EARLY_LIMIT = 64;

  // What JSON can carry, kept as JSON.stringify would keep it (functions and
  // undefined dropped, numbers that are not finite as null), so nothing the message
  // channel cannot carry reaches it: it may never answer. Strings are passed on as
  // they are, not copied: a subtitle script can be tens of megabytes.
  const plain = (v, depth = 0) => {
    if (v === null || typeof v === 'string' || typeof v === 'boolean') return v;
    if (typeof v === 'number') return Number.isFinite(v) ? v : null;
    if (typeof v !== 'object' || depth > 64) return undefined;
    if (typeof v.toJSON === 'function') return plain(v.toJSON(), depth + 1);
    if (Array.isArray(v)) return v.map((x) => plain(x, depth + 1) ?? null);
    const o = {};
    for (const [k, x] of Object.entries(v)) {
      const p = plain(x, depth + 1);
      if (p !== undefined) o[k] = p;
    }
    return o;
  };

  const newId = () =>
    typeof crypto !== 'undefined' && crypto.randomUUID
      ? crypto.randomUUID()
      : Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);

  // Large texts among the arguments are sent ahead and stand in the message as
  // {"$text": id}. One that cannot be sent that way goes in the message itself.
  const isLarge = (value) => typeof value === 'string' && value.length >= LARGE;
  const hasLargeTexts = (args) =>
    !!textUrlBase && args !== null && typeof args === 'object' && Object.values(args).some(isLarge);
  const sendLargeTexts = async (args) => {
    await Promise.all(
      Object.entries(args).map(async ([key, value]) => {
        if (!isLarge(value)) return;
        const id = newId();
        try {
          const sent = await fetch(textUrlBase + 'in/' + id, {
            method: 'POST',
            body: value,
            headers: { 'Content-Type': 'text/plain;charset=utf-8' },
          });
          if (sent.ok) args[key] = { $text: id };
        } catch {
          // sent in the message
        }
      }),
    );
    return args;
  };

  // An answer the core left on the side path for the page to fetch.
  const isSideText = (v) =>
    v !== null && typeof v === 'object' && typeof v.$text === 'string' && Object.keys(v).length === 1;
  const fetchText = async (id) => {
    const got = await fetch(textUrlBase + 'out/' + encodeURIComponent(id), { cache: 'no-store' });
    if (!got.ok) throw new Error('the answer could not be fetched (HTTP ' + got.status + ')');
    return got.text();
  };

  // Rejections always carry the core's text unchanged as an Error's message.
  // An answer comes as the core's JSON text and is parsed here: a value that
  // crossed the channel as an object would lose the order of its keys.
  const post = async (cmd, args) => {
    let text;
    try {
      // Without large texts the message goes at once, so messages keep their order.
      let message = plain(args ?? {});
      if (hasLargeTexts(message)) message = await sendLargeTexts(message);
      text = await handler.postMessage({ cmd, args: message });
    } catch (e) {
      throw new Error(typeof e === 'string' ? e : (e && e.message) || String(e));
    }
    const value = JSON.parse(text);
    return textUrlBase && isSideText(value) ? fetchText(value.$text) : value;
  };

  const deliver = (fn, payload) => {
    try {
      fn(payload);
    } catch (e) {
      setTimeout(() => { throw e; });
    }
  };

  Object.defineProperty(window, '__vorlintEmit', {
    value: (event, payload) => {
      if (!heard.has(event)) {
        // The newest are kept: a drop comes after the drag's motions.
        const waiting = early.get(event) ?? [];
        if (waiting.push(payload) > EARLY_LIMIT) waiting.shift();
        early.set(event, waiting);
        return;
      }
      for (const fn of [...(listeners.get(event)?.values() ?? [])]) deliver(fn, payload);
    },
  });

  const api = {
    invoke: (name, args) => post(name, args),
    listen: async (event, fn) => {
      await post('event.listen', { event });
      const id = Symbol(event);
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, fn);
      heard.add(event);
      const waiting = early.get(event) ?? [];
      early.delete(event);
      for (const payload of waiting) deliver(fn, payload);
      return () => {
        if (listeners.get(event)?.delete(id)) post('event.unlisten', { event }).catch(() => {});
      };
    },
    readTextFile: (path) => post('fs.read_text_file', { path }),
    tempDir: () => post('path.temp_dir'),
    innerSize: () => post('window.inner_size'),
    scaleFactor: () => post('window.scale_factor'),
    setSize: (width, height) => post('window.set_size', { width, height }).then(() => undefined),
    startDragging: () => post('window.start_dragging').then(() => undefined),
    openUrl: (url) => post('opener.open_url', { url }).then(() => undefined),
    drawsSpinners: DRAWS_SPINNERS,
    showSpinner: (spinner) => post('window.show_spinner', spinner).then(() => undefined),
    hideSpinner: () => post('window.hide_spinner').then(() => undefined),
    convertFileSrc: (path) => fileUrlBase + encodeURIComponent(path),
    multiSelectKey: MULTI_SELECT_KEY,
  };
  Object.defineProperty(window, 'vorlint', { value: Object.freeze(api), enumerable: true });
})();
)JS";

// Replaces only the first occurrence of `what`, searching the whole text, so each placeholder must
// appear in `kScript` before any other match; if it is absent, `find` yields npos and
// `std::string::replace` throws `std::out_of_range`.
void replace(std::string& text, std::string_view what, const std::string& with) {
  text.replace(text.find(what), what.size(), with);
}

}  // namespace

// Every value goes in as a JavaScript literal: strings through `json_text`, so a base such as
// `tok"en` stays one quoted string; numbers and booleans go in as their bare text.
std::string page_script(std::string_view handler, std::string_view file_url_base, std::string_view text_url_base,
                        bool draws_spinners) {
  std::string script(kScript);
  replace(script, "HANDLER", json_text(handler));
  replace(script, "FILE_URL_BASE", json_text(file_url_base));
  // An empty side path becomes `null`, so `hasLargeTexts` is always false and `isSideText` answers
  // are never fetched; every text then travels inside the message.
  replace(script, "TEXT_URL_BASE", text_url_base.empty() ? "null" : json_text(text_url_base));
  // The threshold is compared with the string's `length`, which counts UTF-16 code units rather
  // than bytes.
  replace(script, "LARGE_TEXT", std::to_string(kLargeText));
  replace(script, "DRAWS_SPINNERS", draws_spinners ? "true" : "false");
  // The page reads this as `window.vorlint.multiSelectKey`, a plain string.
  replace(script, "MULTI_SELECT_KEY", json_text(shell::multi_select_key()));
  return script;
}

// `payload_json` goes in unquoted, so it must already be a valid JSON or JavaScript expression.
// The `&&` guard turns a page where the script never ran into a silently dropped event instead of
// a thrown TypeError.
std::string event_script(std::string_view event, const std::string& payload_json) {
  return "window.__vorlintEmit && window.__vorlintEmit(" + json_text(event) + ", " + payload_json + ");";
}

}  // namespace vorlint::host
