// Builds the page into the files the plug-in embeds: index.html, the two
// images of public/ beside it, and the script and style sheet under fixed
// names in assets/ (the editor's resource provider finds them by file name,
// so no content hashes).
import { defineConfig } from "vite";

// The shell is served as written here, with CRLF line ends.
const crlfShell = {
  name: "velorin-crlf-shell",
  transformIndexHtml: {
    order: "post",
    handler: (html) => html.replace(/\r?\n/g, "\r\n"),
  },
};

export default defineConfig({
  base: "./",
  plugins: [crlfShell],
  oxc: { jsx: { runtime: "automatic" } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        entryFileNames: "assets/index.js",
        chunkFileNames: "assets/[name].js",
        assetFileNames: "assets/[name][extname]",
      },
    },
  },
  test: {
    include: ["tests/**/*.test.{js,jsx}"],
    environment: "node",
    // The browser tests wait for Chromium, which a busy machine (CI runs the
    // suites side by side) slows down several times over.
    testTimeout: 30_000,
    expect: { poll: { timeout: 5000 } },
  },
});
