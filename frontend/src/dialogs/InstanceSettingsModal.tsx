import { Upload } from "lucide-react";
import { useEffect, useId, useState, type FormEvent } from "react";
import { commands, type Instance, type JavaInstall } from "../bindings";
import { errorText, openFileDialog } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { InstanceIcon } from "../components/InstanceIcon";
import { ModalFrame } from "../components/ModalFrame";
import { Spinner } from "../components/Spinner";
import { useI18n } from "../i18n";
import { useInstanceStore } from "../stores/instances";
import { useSettingsStore } from "../stores/settings";
import { Field, LoaderButtons, loaderLabel, needsLoaderVersion, primaryButton, sizeText, textField } from "./instance/loaders";
import { LoaderVersionPicker } from "./instance/LoaderVersionPicker";
import { RangeInput } from "../components/RangeInput";

export interface InstanceSettingsModalProps {
  // The record as it was in the list when the dialog opened.
  instance: Instance;
  onClose: () => void;
}

const MIN_SLIDER_FROM = 256;
const MAX_SLIDER_TO = 16384;

// A resolution field's text: empty is none, a positive whole number is itself, anything
// else is refused (undefined).
export function resolutionValue(text: string): number | null | undefined {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  if (!/^\d+$/.test(trimmed)) return undefined;
  const value = Number(trimmed);
  return value >= 1 && Number.isSafeInteger(value) ? value : undefined;
}

// Max takes the minimum plus whole steps of 512, never above 16384.
export function maxSliderTop(min: number): number {
  return min + Math.floor((MAX_SLIDER_TO - min) / 512) * 512;
}

// The JVM arguments text split at every run of white space.
export function jvmArguments(text: string): string[] {
  const trimmed = text.trim();
  return trimmed === "" ? [] : trimmed.split(/\s+/);
}

export function javaLabel(install: JavaInstall): string {
  return `Java ${install.majorVersion} — ${install.vendor} (${install.arch})`;
}

// Edits an instance and saves it whole; the icon changes at once, apart from saving.
export function InstanceSettingsModal({ instance, onClose }: InstanceSettingsModalProps) {
  const { t } = useI18n();
  const ids = { name: useId(), java: useId(), width: useId(), jvm: useId(), notes: useId() };
  const globalMin = useSettingsStore((state) => state.memoryMinMb);
  const globalMax = useSettingsStore((state) => state.memoryMaxMb);
  const running = useInstanceStore((state) => state.runningIds.has(instance.id));

  const [name, setName] = useState(instance.name);
  const [loader, setLoader] = useState(instance.loader);
  const [loaderVersion, setLoaderVersion] = useState(instance.loaderVersion);
  const [customMemory, setCustomMemory] = useState(
    () => instance.memoryMinMb !== globalMin || instance.memoryMaxMb !== globalMax,
  );
  const [memoryMin, setMemoryMin] = useState(instance.memoryMinMb);
  const [memoryMax, setMemoryMax] = useState(instance.memoryMaxMb);
  const [java, setJava] = useState(instance.javaOverride);
  const [icon, setIcon] = useState(instance.icon);
  const [changingIcon, setChangingIcon] = useState(false);
  const [runtimes, setRuntimes] = useState<JavaInstall[]>([]);
  const [detecting, setDetecting] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [width, setWidth] = useState(instance.resolutionWidth?.toString() ?? "");
  const [height, setHeight] = useState(instance.resolutionHeight?.toString() ?? "");
  const [jvmArgs, setJvmArgs] = useState(instance.extraJvmArgs.join(" "));
  const [notes, setNotes] = useState(instance.notes);

  useEffect(() => {
    let live = true;
    commands
      .detectJavaInstalls()
      .then((answer) => {
        if (live) setRuntimes(answer);
      })
      .catch((failure) => console.error("detect_java_installs", errorText(failure)))
      .finally(() => {
        if (live) setDetecting(false);
      });
    return () => {
      live = false;
    };
  }, []);

  const versioned = needsLoaderVersion(loader);
  const widthValue = resolutionValue(width);
  const heightValue = resolutionValue(height);
  const valid =
    name.trim() !== "" &&
    (!versioned || loaderVersion !== null) &&
    widthValue !== undefined &&
    heightValue !== undefined;

  const chooseLoader = (next: string) => {
    if (next === loader) return;
    setLoader(next);
    setLoaderVersion(null);
  };

  const switchMemory = () => {
    if (customMemory) {
      const globals = useSettingsStore.getState();
      setMemoryMin(globals.memoryMinMb);
      setMemoryMax(globals.memoryMaxMb);
    }
    setCustomMemory(!customMemory);
  };

  const changeIcon = async () => {
    if (changingIcon) return;
    setChangingIcon(true);
    try {
      const chosen: unknown = await openFileDialog({
        filters: [{ name: "Bilder", extensions: ["png", "jpg", "jpeg", "webp"] }],
        multiple: false,
      });
      if (chosen === null || chosen === undefined) return;
      const path =
        typeof chosen === "string"
          ? chosen
          : typeof (chosen as { path?: unknown }).path === "string"
            ? (chosen as { path: string }).path
            : String(chosen);
      const stored = await commands.updateInstanceIcon(instance.id, path);
      setIcon(stored);
      setError(null);
      await useInstanceStore.getState().load();
    } catch (failure) {
      const text = errorText(failure);
      console.error("update_instance_icon", text);
      setError(text);
    } finally {
      setChangingIcon(false);
    }
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!valid || saving || changingIcon) return;
    setSaving(true);
    setError(null);
    try {
      await commands.updateInstance({
        id: instance.id,
        name: name.trim(),
        minecraftVersion: instance.minecraftVersion,
        loader,
        loaderVersion: versioned ? loaderVersion : null,
        memoryMinMb: memoryMin,
        memoryMaxMb: memoryMax,
        extraJvmArgs: jvmArguments(jvmArgs),
        extraGameArgs: instance.extraGameArgs,
        resolutionWidth: widthValue ?? null,
        resolutionHeight: heightValue ?? null,
        javaOverride: java,
        icon,
        notes,
      });
      await useInstanceStore.getState().load();
      onClose();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  const iconButton = (
    <button
      type="button"
      title={t("instance.changeIcon")}
      aria-label={t("instance.changeIcon")}
      onClick={() => void changeIcon()}
      className="group relative size-12 shrink-0 overflow-hidden rounded-lg"
    >
      <InstanceIcon loader={loader} icon={icon} size={48} />
      <span className="absolute inset-0 flex items-center justify-center bg-black/50 text-white opacity-0 group-hover:opacity-100">
        {changingIcon ? <Spinner size={16} /> : <Upload size={16} aria-hidden />}
      </span>
    </button>
  );

  const maxTop = maxSliderTop(memoryMin);
  // A new minimum moves the maximum onto its own steps, so the slider shows what is sent.
  const changeMin = (min: number) => {
    setMemoryMin(min);
    setMemoryMax((max) => Math.min(maxSliderTop(min), min + Math.ceil((max - min) / 512) * 512));
  };

  return (
    <ModalFrame
      title={t("instance.title")}
      description={instance.minecraftVersion}
      icon={iconButton}
      onClose={onClose}
      variant="wide"
    >
      <form onSubmit={(event) => void save(event)} className="flex flex-col gap-4" noValidate>
        <Field label={t("instance.name")} htmlFor={ids.name}>
          <input
            id={ids.name}
            type="text"
            autoFocus
            value={name}
            disabled={running}
            onChange={(event) => setName(event.target.value)}
            className={textField}
          />
        </Field>
        <Field label={t("instance.loader")}>
          <LoaderButtons value={loader} onChange={chooseLoader} disabled={running} />
        </Field>
        {versioned && (
          <Field label={t("instance.loaderVersion", { loader: loaderLabel(loader) })}>
            <LoaderVersionPicker
              loader={loader}
              gameVersion={instance.minecraftVersion}
              selected={loaderVersion}
              onSelect={setLoaderVersion}
            />
          </Field>
        )}
        <Field label={t("instance.java")} htmlFor={detecting ? undefined : ids.java}>
          {detecting ? (
            <div className="flex items-center gap-2 rounded-lg border border-border px-3 py-2 text-sm text-muted-foreground">
              <Spinner size={14} />
              {t("instance.java.loading")}
            </div>
          ) : (
            <select
              id={ids.java}
              value={java ?? ""}
              onChange={(event) => setJava(event.target.value === "" ? null : event.target.value)}
              className={textField}
            >
              <option value="">{t("instance.java.auto")}</option>
              {runtimes.map((runtime) => (
                <option key={runtime.path} value={runtime.path}>
                  {javaLabel(runtime)}
                </option>
              ))}
            </select>
          )}
        </Field>
        <Field label={t("instance.ram")}>
          <div className="flex items-center justify-between gap-3">
            <div className="min-w-0">
              <div className="text-sm">{t("instance.ram.custom")}</div>
              {!customMemory && (
                <div className="text-xs text-muted-foreground">
                  {t("instance.ram.global", { min: sizeText(globalMin), max: sizeText(globalMax) })}
                </div>
              )}
            </div>
            <button
              type="button"
              role="switch"
              aria-checked={customMemory}
              aria-label={t("instance.ram.custom")}
              onClick={switchMemory}
              className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${customMemory ? "bg-primary" : "bg-muted"}`}
            >
              <span
                className={`absolute top-0.5 left-0.5 size-4 rounded-full bg-white shadow transition-transform ${customMemory ? "translate-x-4" : ""}`}
              />
            </button>
          </div>
          {customMemory && (
            <div className="mt-3 flex flex-col gap-2">
              <SliderRow
                label="Min"
                min={MIN_SLIDER_FROM}
                max={memoryMax}
                step={256}
                value={memoryMin}
                onChange={changeMin}
              />
              <SliderRow label="Max" min={memoryMin} max={maxTop} step={512} value={memoryMax} onChange={setMemoryMax} />
              <div className="text-xs text-muted-foreground">
                {sizeText(memoryMin)} min – {sizeText(memoryMax)} max
              </div>
            </div>
          )}
        </Field>
        <Field label={t("instance.resolution")} htmlFor={ids.width}>
          <div className="flex items-center gap-2">
            <SizeInput id={ids.width} label="Breite" text={width} invalid={widthValue === undefined} onChange={setWidth} />
            <span className="text-muted-foreground">×</span>
            <SizeInput label="Höhe" text={height} invalid={heightValue === undefined} onChange={setHeight} />
          </div>
        </Field>
        <Field label={t("instance.jvmArgs")} htmlFor={ids.jvm}>
          <input
            id={ids.jvm}
            type="text"
            value={jvmArgs}
            onChange={(event) => setJvmArgs(event.target.value)}
            placeholder={t("instance.jvmArgsPlaceholder")}
            spellCheck={false}
            className={`${textField} font-mono`}
          />
        </Field>
        <Field label={t("instance.notes")} htmlFor={ids.notes}>
          <textarea
            id={ids.notes}
            rows={3}
            value={notes}
            onChange={(event) => setNotes(event.target.value)}
            placeholder={t("instance.notesPlaceholder")}
            className={`${textField} resize-none`}
          />
        </Field>
        {error !== null && <ErrorText className="rounded-lg bg-error/10 px-3 py-2">{error}</ErrorText>}
        <div className="grid grid-cols-2 gap-2">
          <button type="submit" disabled={!valid || saving || changingIcon} className={primaryButton}>
            {saving && <Spinner size={14} />}
            {t("instance.save")}
          </button>
          <button
            type="button"
            disabled={saving}
            onClick={onClose}
            className="rounded-lg border border-border px-3 py-2 text-sm font-medium hover:bg-muted disabled:opacity-50"
          >
            {t("delete.cancel")}
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}

// One side of the window size; the placeholder is the same in every language.
function SizeInput({
  id,
  label,
  text,
  invalid,
  onChange,
}: {
  id?: string;
  label: string;
  text: string;
  invalid: boolean;
  onChange: (text: string) => void;
}) {
  return (
    <input
      id={id}
      type="number"
      min={1}
      step={1}
      inputMode="numeric"
      value={text}
      aria-invalid={invalid}
      onChange={(event) => onChange(event.target.value)}
      placeholder={label}
      aria-label={label}
      className={textField}
    />
  );
}

function SliderRow({
  label,
  min,
  max,
  step,
  value,
  onChange,
}: {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  onChange: (value: number) => void;
}) {
  return (
    <div className="flex items-center gap-3 text-xs">
      <span className="w-8 text-muted-foreground">{label}</span>
      <RangeInput label={label} min={min} max={max} step={step} value={value} onChange={onChange} className="min-w-0 flex-1 accent-primary" />
      <span className="w-14 text-right tabular-nums">{sizeText(value)}</span>
    </div>
  );
}
