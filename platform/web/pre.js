// platform/web/pre.js: the page's side of the game, run before the program starts: the saved
// files' folder in IndexedDB, the sound woken by the first tap, the browser's Back, the text
// entry elements of the dialogs, the end of a game, and gravanta.state() for whoever watches.
// The page (index.html) holds no script of its own: its Content-Security-Policy allows only
// this file's module.

Module.canvas = document.getElementById("canvas");

Module.gv = (function () {
  var gv = { backs: 0, entries: [], entryAction: 0, saving: false, saveAgain: false, saves: 0 };
  var DATA = "/data";

  // ---- the saved files: a folder of the page's IndexedDB, read before the game starts ------
  // A copy to IndexedDB after every save the game writes, and whenever the page is hidden or
  // left, so that closing the tab loses no best.
  gv.saveFiles = function () {
    if (!gv.mounted) return;
    if (gv.saving) { gv.saveAgain = true; return; }
    gv.saving = true;
    FS.syncfs(false, function (err) {
      gv.saving = false;
      if (err) console.warn("gravanta: the saved files could not be copied to IndexedDB:", err);
      else gv.saves++;
      if (gv.saveAgain) { gv.saveAgain = false; gv.saveFiles(); }
    });
  };
  Module.preRun = [].concat(Module.preRun || [], function () {
    FS.mkdir(DATA);
    try {
      FS.mount(IDBFS, {}, DATA);
    } catch (e) {
      console.warn("gravanta: no IndexedDB; the game saves for this visit only:", e);
      return;
    }
    addRunDependency("gravanta-data");
    FS.syncfs(true, function (err) {
      if (err) console.warn("gravanta: the saved files could not be read from IndexedDB:", err);
      gv.mounted = true;
      removeRunDependency("gravanta-data");
    });
  });
  window.addEventListener("pagehide", gv.saveFiles);
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") gv.saveFiles();
  });

  // ---- sound: browsers start an AudioContext suspended until the player touches the page ----
  var contexts = [];
  var Base = window.AudioContext || window.webkitAudioContext;
  if (Base) {
    var Tracked = function (options) {
      var c = new Base(options);
      contexts.push(c);
      return c;
    };
    Tracked.prototype = Base.prototype;
    window.AudioContext = Tracked;
    window.webkitAudioContext = Tracked;
  }
  function wake() {
    contexts.forEach(function (c) { if (c.state === "suspended") c.resume(); });
  }
  ["pointerdown", "touchend", "mousedown", "keydown"].forEach(function (type) {
    window.addEventListener(type, wake, true);
  });

  // ---- the browser's Back is the game's Back: the page stays in the history to catch it ----
  history.pushState({ gravanta: true }, "");
  window.addEventListener("popstate", function () {
    gv.backs++;
    history.pushState({ gravanta: true }, "");
  });

  // ---- the text dialogs: an input element laid over each field the canvas draws ------------
  function canvasScale() {
    var r = Module.canvas.getBoundingClientRect();
    return { x: r.left, y: r.top, s: Module.canvas.width ? r.width / Module.canvas.width : 1 };
  }
  gv.entryBegin = function (count) {
    gv.entryClose();
    gv.entryAction = 0;
    for (var i = 0; i < count; i++) {
      var e = document.createElement("input");
      e.className = "entry";
      e.autocomplete = "off";
      e.spellcheck = false;
      e.setAttribute("autocapitalize", "off");
      e.setAttribute("enterkeyhint", i + 1 < count ? "next" : "done");
      (function (index) {
        e.addEventListener("keydown", function (ev) {
          if (ev.key === "Enter") {
            if (index + 1 < gv.entries.length) gv.entryFocus(index + 1);
            else gv.entryAction = 1;
            ev.preventDefault();
          } else if (ev.key === "Escape") {
            gv.entryAction = 2;
            ev.preventDefault();
          }
          ev.stopPropagation();
        });
      })(i);
      document.body.appendChild(e);
      gv.entries.push(e);
    }
  };
  gv.entryField = function (i, value, secret, x, y, w, h, setValue) {
    var e = gv.entries[i];
    if (!e) return;
    e.type = secret ? "password" : "text";
    if (setValue) e.value = value;
    var c = canvasScale();
    e.style.left = c.x + x * c.s + "px";
    e.style.top = c.y + y * c.s + "px";
    e.style.width = w * c.s + "px";
    e.style.height = h * c.s + "px";
  };
  gv.entryFocused = function () { return gv.entries.indexOf(document.activeElement); };
  gv.entryFocus = function (i) { if (gv.entries[i]) gv.entries[i].focus(); };
  gv.entryClose = function () {
    var had = gv.entries.length > 0;
    gv.entries.forEach(function (e) { e.remove(); });
    gv.entries = [];
    if (had) Module.canvas.focus();
  };

  // ---- the end of a game: the page says so and offers another -------------------------------
  gv.showEnded = function () {
    gv.entryClose();
    var ended = document.getElementById("ended");
    if (ended) ended.hidden = false;
  };
  var again = document.getElementById("again");
  if (again) again.addEventListener("click", function () { location.reload(); });
  Module.postRun = [].concat(Module.postRun || [], function () {
    var loading = document.getElementById("loading");
    if (loading) loading.hidden = true;
    Module.canvas.focus();
  });

  // ---- for whoever watches the page: the game's state as the program reports it -------------
  window.gravanta = {
    // kinds: the entity kinds to list, comma-separated (as "Button_Register,objHome")
    state: function (kinds) {
      if (!Module.calledRun) return null;
      var text = kinds || "", n = lengthBytesUTF8(text) + 1, p = _malloc(n);
      stringToUTF8(text, p, n);
      var s = JSON.parse(UTF8ToString(Module._gv_web_state(p)));
      _free(p);
      s.saves = gv.saves;
      s.saving = gv.saving;
      return s;
    },
    saveFiles: gv.saveFiles,
  };
  return gv;
})();
