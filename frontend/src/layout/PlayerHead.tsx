import { CircleUser } from "lucide-react";
import { useEffect, useState } from "react";
import { commands } from "../bindings";

type Head = { kind: "loading" } | { kind: "failed" } | { kind: "loaded"; src: string };

// The player's face from the back-end; while it loads a grey square, and when it cannot
// be had (or comes back empty) the name's initial. `large` is the Settings page's 32 px
// head, which shows a user icon while it loads.
export function PlayerHead({ uuid, username, large = false }: { uuid: string; username: string; large?: boolean }) {
  const [head, setHead] = useState<Head>({ kind: "loading" });

  useEffect(() => {
    let current = true;
    setHead({ kind: "loading" });
    commands
      .fetchSkinHead(uuid)
      .then((src) => current && setHead(src ? { kind: "loaded", src } : { kind: "failed" }))
      .catch(() => current && setHead({ kind: "failed" }));
    return () => {
      current = false;
    };
  }, [uuid]);

  const box = large ? "size-8 shrink-0 rounded-md" : "size-6 shrink-0 rounded-sm";
  if (head.kind === "loaded") return <img src={head.src} alt="" className={`${box} object-cover`} />;
  if (head.kind === "failed") {
    return (
      <span data-testid="head-initial" className={`${box} flex items-center justify-center bg-primary/25 ${large ? "text-sm" : "text-[10px]"} font-bold text-primary`}>
        {initial(username)}
      </span>
    );
  }
  return (
    <span className={`${box} flex items-center justify-center bg-muted text-muted-foreground`}>
      {large && <CircleUser size={18} aria-hidden />}
    </span>
  );
}

export function initial(username: string): string {
  const first = Array.from(username.trim())[0];
  return first ? first.toUpperCase() : "?";
}
