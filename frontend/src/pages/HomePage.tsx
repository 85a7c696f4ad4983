import { useEffect, useState } from "react";
import { commands } from "../bindings";
import { useI18n } from "../i18n";

export function HomePage() {
  const { t } = useI18n();
  const [dataDir, setDataDir] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    commands
      .getDataDir()
      .then((path) => current && setDataDir(path))
      .catch((error: unknown) => console.error("get_data_dir", error));
    return () => {
      current = false;
    };
  }, []);

  return (
    <section className="flex flex-col gap-2">
      <h2 className="text-sm font-semibold">{t("settings.dataDir")}</h2>
      <p data-testid="data-dir" className="truncate rounded-lg border border-border bg-card p-3 font-mono text-xs">
        {dataDir ?? "…"}
      </p>
    </section>
  );
}
