// Made-up per-user folders the tests hand to the page as the native side
// would report them; one root so no test names a real machine's folders.
export const userRoot = "/velorin-test-user";
export const settingsPath = `${userRoot}/.config/Ombrafex/Velorin/settings.json`;
export const remoteScriptsDir = `${userRoot}/Documents/Ableton/User Library/Remote Scripts`;
export const debugDir = `${userRoot}/.config/Ombrafex/Velorin/debug/dump`;
