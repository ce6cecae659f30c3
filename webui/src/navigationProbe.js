// Asks the browser to leave the page, twice: for about:blank and for another
// address under the page's own root. The editor refuses both, so the page is
// still here to report it; were either allowed, the page would be gone.
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function probeNavigation(win) {
  const here = win.location.href.replace(/[?#].*$/, "");
  const root = here.slice(0, here.lastIndexOf("/") + 1);
  for (const address of ["about:blank", root + "elsewhere.html"]) {
    win.location.assign(address);
    await pause(500);
  }
  return true;
}
