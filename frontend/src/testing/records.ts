// Back-end records for tests, filled with plain values; a test names what matters to it.
import type { AuthProfile, Instance, JavaInstall } from "../bindings";

export function instanceRecord(id: string, changes: Partial<Instance> = {}): Instance {
  return {
    id,
    name: `Instance ${id}`,
    minecraftVersion: "1.21.4",
    loader: "vanilla",
    loaderVersion: null,
    memoryMinMb: 512,
    memoryMaxMb: 2048,
    extraJvmArgs: [],
    extraGameArgs: [],
    resolutionWidth: null,
    resolutionHeight: null,
    javaOverride: null,
    icon: "default",
    notes: "",
    playtimeSeconds: 0,
    lastPlayed: null,
    createdAt: "2025-01-01T00:00:00Z",
    modpackSource: null,
    modpackProjectId: null,
    modpackVersionId: null,
    ...changes,
  };
}

export function authProfile(id: string, changes: Partial<AuthProfile> = {}): AuthProfile {
  return {
    id,
    username: `Player${id}`,
    mcUuid: `${id.padEnd(32, "0")}`,
    avatarUrl: `https://mc-heads.net/avatar/${id}`,
    isActive: false,
    expiresAt: "2030-01-01T00:00:00Z",
    ...changes,
  };
}

export function javaInstall(majorVersion: number, changes: Partial<JavaInstall> = {}): JavaInstall {
  return {
    path: `/data/java/jdk-${majorVersion}/bin/java`,
    majorVersion,
    vendor: "Eclipse Adoptium",
    arch: "x64",
    ...changes,
  };
}
