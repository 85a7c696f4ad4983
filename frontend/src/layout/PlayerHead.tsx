import { useEffect, useState } from "react";
import { commands } from "../bindings";

type Head = { kind: "loading" } | { kind: "failed" } | { kind: "loaded"; src: string };

// The player's face from the back-end; while it loads a grey square, and when it cannot
// be had the name's initial.
export function PlayerHead({ uuid, username }: { uuid: string; username: string }) {
  const [head, setHead] = useState<Head>({ kind: "loading" });

  useEffect(() => {
    let current = true;
    setHead({ kind: "loading" });
    commands
      .fetchSkinHead(uuid)
      .then((src) => current && setHead({ kind: "loaded", src }))
      .catch(() => current && setHead({ kind: "failed" }));
    return () => {
      current = false;
    };
  }, [uuid]);

  const box = "size-6 shrink-0 rounded-sm";
  if (head.kind === "loaded") return <img src={head.src} alt="" className={`${box} object-cover`} />;
  if (head.kind === "failed") {
    return (
      <span data-testid="head-initial" className={`${box} flex items-center justify-center bg-primary/25 text-[10px] font-bold text-primary`}>
        {initial(username)}
      </span>
    );
  }
  return <span className={`${box} bg-muted`} />;
}

export function initial(username: string): string {
  const first = Array.from(username.trim())[0];
  return first ? first.toUpperCase() : "?";
}
