// An outside address as the page may use it: only an https address that parses, in its
// normalised form; anything else is none (the page's policy admits no other remote
// content).
export function httpsAddress(address: string | null | undefined): string | null {
  if (!address) return null;
  try {
    const url = new URL(address);
    return url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}
