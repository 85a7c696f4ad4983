// A test whose host runs over a stand-in that serves the real version manifest.
import { readFile } from "node:fs/promises";
import { expect, test as base } from "./guard";
import { hostOverServices, type TestHost } from "./host";
import { standIn, type StandIn } from "./services";

export const manifestPath = new URL("../../../tests/data/mojang/version_manifest_v2.json", import.meta.url);

export const test = base.extend<{ services: StandIn; host: TestHost }>({
  services: async ({}, use) => {
    const services = await standIn({
      "/mc/game/version_manifest_v2.json": { type: "application/json", body: await readFile(manifestPath, "utf8") },
    });
    await use(services);
    await services.close();
  },
  host: hostOverServices,
});

export { expect };
