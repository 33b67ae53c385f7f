// The browser back-end's part of emscripten's JavaScript library (linked by
// cmake/web.cmake). fsync starts storing the working folder in IndexedDB (the page's
// sync, web/page.js) as soon as the program lets the page run, and returns at once:
// ORB's writers call it before they rename a finished file over the old one, so a
// saved layout reaches the browser's storage right away. It does not
// wait for the store: a wait there would be a second way for the program to sleep,
// under its writers, which the replay's virtual clock does not know. What the store
// has not taken when the page closes, the page keeps in localStorage.
mergeInto(LibraryManager.library, {
  fd_sync__sig: 'ii',
  fd_sync: function (fd) {
    try {
      SYSCALLS.getStreamFromFD(fd);
      if (Module.orbWeb && Module.orbWeb.syncSoon && !Module.orbWeb.inCall) Module.orbWeb.syncSoon();
      return 0;
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
  },
});
