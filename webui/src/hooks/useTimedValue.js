// A value that clears itself a while after it was last set.
import { useEffect, useState } from "react";

export function useTimedValue(lifetimeMs) {
  const [value, setValue] = useState(undefined);
  useEffect(() => {
    if (value === undefined) return undefined;
    const timer = setTimeout(() => setValue(undefined), lifetimeMs);
    return () => clearTimeout(timer);
  }, [value, lifetimeMs]);
  return [value, setValue];
}
