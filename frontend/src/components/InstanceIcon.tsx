import { useState } from "react";
import { convertFileSrc } from "../bridge";
import { httpsAddress } from "./address";

// The top band of the drawn block, by loader.
export const LOADER_ICON_COLOURS: Readonly<Record<string, string>> = {
  vanilla: "#4ade80",
  fabric: "#38bdf8",
  quilt: "#a78bfa",
  neoforge: "#fb923c",
  forge: "#fbbf24",
};
const OTHER_LOADER_COLOUR = "#94a3b8";

export function loaderIconColour(loader: string): string {
  return Object.hasOwn(LOADER_ICON_COLOURS, loader) ? LOADER_ICON_COLOURS[loader]! : OTHER_LOADER_COLOUR;
}

// A scheme of two letters or more ("C:\icons\a.png" is a path).
const SCHEME = /^[a-z][a-z\d+.-]+:/i;

// Where the icon's image comes from: an https address as it is (the page's policy
// admits no other remote images), a local path through the local-file route, or
// nothing (the drawn block) for "default", an empty icon or another kind of address.
export function iconSource(icon: string | null | undefined): string | null {
  if (!icon || icon === "default") return null;
  return SCHEME.test(icon) ? httpsAddress(icon) : convertFileSrc(icon);
}

const SPOTS: readonly [number, number][] = [
  [9, 22],
  [22, 26],
  [35, 21],
  [16, 34],
  [30, 34],
];

export function InstanceIcon({
  loader,
  icon,
  size = 48,
  className = "",
}: {
  loader: string;
  icon: string | null | undefined;
  size?: number;
  className?: string;
}) {
  const source = iconSource(icon);
  if (source) return <IconImage key={source} source={source} size={size} className={className} />;
  const band = loaderIconColour(loader);
  return (
    <svg width={size} height={size} viewBox="0 0 48 48" aria-hidden className={`shrink-0 ${className}`}>
      <rect x={2} y={2} width={44} height={44} rx={8} fill="#6d5a3f" />
      <rect x={2} y={2} width={44} height={14} rx={8} fill={band} />
      <rect x={2} y={10} width={44} height={6} fill={band} />
      {SPOTS.map(([x, y]) => (
        <rect key={`${x}-${y}`} x={x} y={y} width={5} height={5} rx={1} fill="#5a4830" fillOpacity={0.6} />
      ))}
    </svg>
  );
}

// An image that cannot be loaded leaves its place empty.
function IconImage({ source, size, className }: { source: string; size: number; className: string }) {
  const [failed, setFailed] = useState(false);
  return (
    <img
      src={source}
      alt=""
      width={size}
      height={size}
      draggable={false}
      onError={() => setFailed(true)}
      className={`shrink-0 rounded-lg object-cover ${failed ? "invisible" : ""} ${className}`}
      style={{ width: size, height: size }}
    />
  );
}
