// The header's version line: "v" + the version, the format and the preview tag.

/**
 * The version is the info's, else the initialisation data's, else the query's,
 * else "dev"; the format the info's, else the query's; preview mode adds its
 * tag unless the query gave a version.
 */
export function headerMetaText({ info, initialVersion, query, preview }) {
  const version = info?.version || initialVersion || query.version || "dev";
  const format = info?.format || query.format || "";
  const tag = preview && query.version === undefined ? " · preview" : "";
  return `v${version}${format ? ` · ${format}` : ""}${tag}`;
}
