import { Check, Download, FolderOpen, Languages, LogOut, Monitor, Moon, Plus, Sun } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { commands, type DownloadProgress, type JavaInstall } from "../bindings";
import { Channel, errorText } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { percentOf } from "../components/progress";
import { Spinner } from "../components/Spinner";
import { useI18n, type Language } from "../i18n";
import { PlayerHead } from "../layout/PlayerHead";
import { useAuthStore } from "../stores/auth";
import { useSettingsStore, type Theme } from "../stores/settings";
import { formatMemory, SegmentedControl, SettingRow, SettingsCard, SettingsSectionTitle, ToggleSwitch } from "./settings/controls";
import { RangeInput } from "../components/RangeInput";

export const JAVA_MAJORS = [8, 17, 21] as const;

export function SettingsPage() {
  const { t } = useI18n();
  return (
    <div className="mx-auto flex max-w-[32rem] flex-col gap-8 pb-10">
      <h1 className="text-2xl font-bold">{t("settings.title")}</h1>
      <AppearanceSection />
      <MemorySection />
      <BehaviourSection />
      <JavaSection />
      <AccountsSection />
      <DataDirSection />
    </div>
  );
}

function AppearanceSection() {
  const { t, language } = useI18n();
  const theme = useSettingsStore((state) => state.theme);
  const sidebarExpanded = useSettingsStore((state) => state.sidebarExpanded);
  const update = useSettingsStore((state) => state.update);
  return (
    <section>
      <SettingsSectionTitle>{t("settings.appearance")}</SettingsSectionTitle>
      <SettingsCard>
        <SettingRow label={t("settings.theme")}>
          <SegmentedControl<Theme>
            label={t("settings.theme")}
            value={theme}
            onChange={(value) => update({ theme: value })}
            options={[
              { value: "dark", label: t("settings.dark"), icon: <Moon size={13} aria-hidden /> },
              { value: "light", label: t("settings.light"), icon: <Sun size={13} aria-hidden /> },
              { value: "system", label: t("settings.system"), icon: <Monitor size={13} aria-hidden /> },
            ]}
          />
        </SettingRow>
        <SettingRow label={t("settings.sidebarLabels")}>
          <ToggleSwitch
            label={t("settings.sidebarLabels")}
            checked={sidebarExpanded}
            onChange={(on) => update({ sidebarExpanded: on })}
          />
        </SettingRow>
        <SettingRow label={t("settings.language")}>
          <SegmentedControl<Language>
            label={t("settings.language")}
            value={language}
            onChange={(value) => update({ language: value })}
            options={[
              { value: "de", label: "Deutsch", icon: <Languages size={13} aria-hidden /> },
              { value: "en", label: "English", icon: <Languages size={13} aria-hidden /> },
            ]}
          />
        </SettingRow>
      </SettingsCard>
    </section>
  );
}


const sliderClass = "h-1.5 min-w-0 flex-1 cursor-pointer accent-primary";

function MemorySection() {
  const { t } = useI18n();
  const min = useSettingsStore((state) => state.memoryMinMb);
  const max = useSettingsStore((state) => state.memoryMaxMb);
  const update = useSettingsStore((state) => state.update);
  return (
    <section>
      <SettingsSectionTitle>{t("settings.memory")}</SettingsSectionTitle>
      <SettingsCard>
        <div className="flex flex-col gap-3 px-4 py-3">
          <div className="flex items-center gap-3">
            <span className="w-8 text-sm font-medium">Min</span>
            <RangeInput label="Min" min={256} max={max} step={256} value={min} onChange={(value) => update({ memoryMinMb: value })} className={sliderClass} />
            <span className="w-16 text-right text-sm tabular-nums" data-testid="memory-min">
              {formatMemory(min)}
            </span>
          </div>
          <div className="flex items-center gap-3">
            <span className="w-8 text-sm font-medium">Max</span>
            <RangeInput label="Max" min={min} max={16384} step={512} value={max} onChange={(value) => update({ memoryMaxMb: value })} className={sliderClass} />
            <span className="w-16 text-right text-sm tabular-nums" data-testid="memory-max">
              {formatMemory(max)}
            </span>
          </div>
          <p className="text-xs text-muted-foreground" data-testid="memory-summary">
            {formatMemory(min)} Min – {formatMemory(max)} Max
          </p>
        </div>
      </SettingsCard>
    </section>
  );
}

function BehaviourSection() {
  const { t } = useI18n();
  const closeOnLaunch = useSettingsStore((state) => state.closeLauncherOnGameStart);
  const concurrency = useSettingsStore((state) => state.downloadConcurrency);
  const update = useSettingsStore((state) => state.update);
  return (
    <section>
      <SettingsSectionTitle>{t("settings.behavior")}</SettingsSectionTitle>
      <SettingsCard>
        <SettingRow label={t("settings.closeOnLaunch")} sub={t("settings.closeOnLaunchSub")}>
          <ToggleSwitch
            label={t("settings.closeOnLaunch")}
            checked={closeOnLaunch}
            onChange={(on) => update({ closeLauncherOnGameStart: on })}
          />
        </SettingRow>
        <SettingRow label={t("settings.downloadParallelism")} sub={t("settings.downloadParallelismSub", { n: concurrency })}>
          <div className="flex w-40 shrink-0 items-center gap-2">
            <RangeInput
              label={t("settings.downloadParallelism")}
              min={1}
              max={32}
              step={1}
              value={concurrency}
              onChange={(value) => update({ downloadConcurrency: value })}
              className={sliderClass}
            />
            <span className="w-6 text-right text-sm tabular-nums">{concurrency}</span>
          </div>
        </SettingRow>
      </SettingsCard>
    </section>
  );
}

function JavaSection() {
  const { t } = useI18n();
  const installs = useSettingsStore((state) => state.javaInstalls);
  const loaded = useSettingsStore((state) => state.javaInstallsLoaded);
  const [detectError, setDetectError] = useState<string | null>(null);
  const [detecting, setDetecting] = useState(false);

  const detect = async () => {
    setDetecting(true);
    setDetectError(null);
    setDetectError(await useSettingsStore.getState().reloadJavaInstalls());
    setDetecting(false);
  };
  // Once the start-up detection failed, the page reads the list itself, once.
  const startupFailed = useSettingsStore((state) => state.javaDetectionFailed);
  const asked = useRef(false);
  useEffect(() => {
    if (!startupFailed || asked.current || useSettingsStore.getState().javaInstallsLoaded) return;
    asked.current = true;
    void detect();
  }, [startupFailed]);

  return (
    <section>
      <SettingsSectionTitle>{t("settings.java")}</SettingsSectionTitle>
      {!loaded && detectError !== null && (
        <div className="mb-2 flex items-center gap-3 rounded-xl border border-border bg-card px-4 py-3" data-testid="java-detect-error">
          <ErrorText className="min-w-0 flex-1">{detectError}</ErrorText>
          <button
            type="button"
            disabled={detecting}
            onClick={() => void detect()}
            className="shrink-0 rounded-lg bg-muted px-3 py-1.5 text-xs font-medium hover:bg-border disabled:opacity-60"
          >
            {t("auth.retry")}
          </button>
        </div>
      )}
      <div className="flex flex-col gap-2">
        {JAVA_MAJORS.map((major) => (
          <JavaRow
            key={major}
            major={major}
            runtime={installs.find((install) => install.majorVersion === major)}
            loaded={loaded}
            failedDetection={detectError !== null && !detecting}
          />
        ))}
      </div>
    </section>
  );
}

function JavaRow({
  major,
  runtime,
  loaded,
  failedDetection,
}: {
  major: number;
  runtime: JavaInstall | undefined;
  loaded: boolean;
  failedDetection: boolean;
}) {
  const { t } = useI18n();
  const [percent, setPercent] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);

  const install = async () => {
    setPercent(0);
    setError(null);
    const channel = new Channel<DownloadProgress>((record) => {
      const share = percentOf(record.downloaded, record.total);
      if (share !== null) setPercent(share);
    });
    try {
      await commands.downloadJavaVersion(major, channel);
      await useSettingsStore.getState().reloadJavaInstalls();
    } catch (failure) {
      const text = errorText(failure);
      console.error("download_java_version", text);
      setError(text);
    } finally {
      setPercent(null);
    }
  };

  const downloading = percent !== null;
  let state;
  if (!loaded) state = failedDetection ? null : <Spinner size={16} className="text-muted-foreground" />;
  else if (runtime && !downloading) state = <Check size={18} className="text-green-500" aria-label={t("java.installed")} />;
  else
    state = (
      <button
        type="button"
        disabled={downloading}
        onClick={() => void install()}
        className="flex shrink-0 items-center gap-1.5 rounded-lg bg-primary px-3 py-1.5 text-xs font-medium text-white hover:opacity-90 disabled:opacity-60"
      >
        {downloading ? <Spinner size={13} /> : <Download size={13} aria-hidden />}
        {downloading ? ` ${percent}%` : error !== null ? t("auth.retry") : t("settings.installBtn")}
      </button>
    );

  return (
    <div className="rounded-xl border border-border bg-card px-4 py-3" data-testid={`java-${major}`}>
      <div className="flex items-center gap-3">
        <div className="min-w-0 flex-1">
          <div className="text-sm font-bold">Java {major}</div>
          {runtime && (
            <div className="truncate text-xs text-muted-foreground">
              {runtime.vendor} · {runtime.arch}
            </div>
          )}
          {downloading && (
            <div className="mt-1.5 h-1 w-40 overflow-hidden rounded-full bg-border">
              <div className="h-full bg-primary transition-[width] duration-100" style={{ width: `${percent}%` }} />
            </div>
          )}
        </div>
        {state}
      </div>
      {error !== null && <ErrorText className="mt-2">{error}</ErrorText>}
    </div>
  );
}

function AccountsSection() {
  const { t } = useI18n();
  const profiles = useAuthStore((state) => state.profiles);
  const loaded = useRef(false);
  useEffect(() => {
    if (loaded.current) return;
    loaded.current = true;
    void useAuthStore.getState().loadProfiles();
  }, []);

  return (
    <section>
      <SettingsSectionTitle>{t("settings.accounts")}</SettingsSectionTitle>
      <SettingsCard>
        {profiles.length === 0 && <p className="px-4 py-3 text-sm text-muted-foreground">{t("account.noAccount")}</p>}
        {profiles.map((profile) => (
          <AccountRow key={profile.id} id={profile.id} />
        ))}
        <div className="px-2 py-2">
          <button
            type="button"
            onClick={() => useAuthStore.getState().openModal()}
            className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-sm hover:bg-muted"
          >
            <Plus size={15} className="text-muted-foreground" aria-hidden />
            {t("account.addAccount")}
          </button>
        </div>
      </SettingsCard>
    </section>
  );
}

function AccountRow({ id }: { id: string }) {
  const { t } = useI18n();
  const profile = useAuthStore((state) => state.profiles.find((p) => p.id === id));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!profile) return null;

  const run = async (name: string, action: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      const text = errorText(failure);
      console.error(name, text);
      setError(text);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="px-4 py-3" data-testid={`account-${profile.id}`}>
      <div className="flex items-center gap-3">
        <PlayerHead uuid={profile.mcUuid} username={profile.username} large />
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-medium">{profile.username}</div>
          {profile.isActive && <div className="text-xs text-primary">{t("account.active")}</div>}
        </div>
        {!profile.isActive && (
          <button
            type="button"
            disabled={busy}
            onClick={() => void run("set_active_profile", () => useAuthStore.getState().setActiveProfile(profile.id))}
            className="shrink-0 rounded-lg border border-border px-2.5 py-1 text-xs font-medium hover:bg-muted disabled:opacity-60"
          >
            {t("account.activate")}
          </button>
        )}
        <button
          type="button"
          title={t("account.logout")}
          aria-label={t("account.logout")}
          disabled={busy}
          onClick={() => void run("logout", () => useAuthStore.getState().logout(profile.id))}
          className="flex size-7 shrink-0 items-center justify-center rounded-md text-muted-foreground hover:bg-red-500/10 hover:text-red-500 disabled:opacity-60"
        >
          <LogOut size={15} aria-hidden />
        </button>
      </div>
      {error !== null && <ErrorText className="mt-2">{error}</ErrorText>}
    </div>
  );
}

function DataDirSection() {
  const { t } = useI18n();
  const [path, setPath] = useState<string | null>(null);
  const [opening, setOpening] = useState(false);
  useEffect(() => {
    let current = true;
    commands
      .getDataDir()
      .then((dir) => current && setPath(dir))
      .catch((error: unknown) => console.error("get_data_dir", errorText(error)));
    return () => {
      current = false;
    };
  }, []);

  const open = async () => {
    setOpening(true);
    try {
      await commands.openDataDir();
    } catch (error) {
      console.error("open_data_dir", errorText(error));
    } finally {
      setOpening(false);
    }
  };

  return (
    <section>
      <SettingsSectionTitle>{t("settings.dataDir")}</SettingsSectionTitle>
      <SettingsCard>
        <div className="flex items-center gap-3 px-4 py-3">
          <span className="min-w-0 flex-1 truncate font-mono text-xs" data-testid="data-dir" title={path ?? undefined}>
            {path ?? "…"}
          </span>
          <button
            type="button"
            disabled={opening}
            onClick={() => void open()}
            className="flex shrink-0 items-center gap-1.5 rounded-lg border border-border px-3 py-1.5 text-xs font-medium hover:bg-muted disabled:opacity-60"
          >
            {opening ? <Spinner size={13} /> : <FolderOpen size={13} aria-hidden />}
            {t("settings.openDataDir")}
          </button>
        </div>
      </SettingsCard>
    </section>
  );
}
