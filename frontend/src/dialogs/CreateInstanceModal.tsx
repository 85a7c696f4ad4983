import { useId, useState, type FormEvent } from "react";
import { errorText } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { ModalFrame } from "../components/ModalFrame";
import { Spinner } from "../components/Spinner";
import { useI18n } from "../i18n";
import { useInstanceStore } from "../stores/instances";
import { Field, LoaderButtons, loaderLabel, needsLoaderVersion, primaryButton, textField } from "./instance/loaders";
import { LoaderVersionPicker } from "./instance/LoaderVersionPicker";
import { VersionPicker } from "./instance/VersionPicker";

export interface CreateInstanceModalProps {
  onClose: () => void;
}

export const CREATE_MEMORY_MIN_MB = 512;
const SLIDER_MAX_MB = 16384;

// Makes a new instance through the store's `create`, which puts it first in the list.
export function CreateInstanceModal({ onClose }: CreateInstanceModalProps) {
  const { t } = useI18n();
  const nameId = useId();
  const [name, setName] = useState("");
  const [gameVersion, setGameVersion] = useState<string | null>(null);
  const [loader, setLoader] = useState("vanilla");
  const [loaderVersion, setLoaderVersion] = useState<string | null>(null);
  const [memoryMax, setMemoryMax] = useState(2048);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const versioned = needsLoaderVersion(loader);
  const valid = name.trim() !== "" && gameVersion !== null && (!versioned || loaderVersion !== null);

  const chooseGameVersion = (id: string) => {
    if (id === gameVersion) return;
    setGameVersion(id);
    setLoaderVersion(null);
  };
  const chooseLoader = (next: string) => {
    if (next === loader) return;
    setLoader(next);
    setLoaderVersion(null);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!valid || creating || gameVersion === null) return;
    setCreating(true);
    setError(null);
    try {
      await useInstanceStore.getState().create({
        name: name.trim(),
        minecraftVersion: gameVersion,
        loader,
        loaderVersion: versioned ? loaderVersion : null,
        memoryMinMb: CREATE_MEMORY_MIN_MB,
        memoryMaxMb: memoryMax,
        icon: null,
      });
      onClose();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setCreating(false);
    }
  };

  return (
    <ModalFrame title={t("create.title")} onClose={onClose} variant="wide">
      <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-4" noValidate>
        <Field label={t("instance.name")} htmlFor={nameId}>
          <input
            id={nameId}
            type="text"
            autoFocus
            value={name}
            onChange={(event) => setName(event.target.value)}
            placeholder={t("create.namePlaceholder")}
            className={textField}
          />
        </Field>
        <Field label={t("create.mcVersion")}>
          <VersionPicker selected={gameVersion} onSelect={chooseGameVersion} />
        </Field>
        <Field label={t("create.loader")}>
          <LoaderButtons value={loader} onChange={chooseLoader} />
        </Field>
        {versioned && gameVersion !== null && (
          <Field label={t("create.loaderVersion", { loader: loaderLabel(loader) })}>
            <LoaderVersionPicker loader={loader} gameVersion={gameVersion} selected={loaderVersion} onSelect={setLoaderVersion} />
          </Field>
        )}
        <Field label={t("create.ram", { max: memoryMax })}>
          <input
            type="range"
            min={CREATE_MEMORY_MIN_MB}
            max={SLIDER_MAX_MB}
            step={512}
            value={memoryMax}
            onChange={(event) => setMemoryMax(Number(event.target.value))}
            aria-label={t("create.ram", { max: memoryMax })}
            className="w-full accent-primary"
          />
          <div className="flex justify-between text-[10px] text-muted-foreground">
            <span>512 MB</span>
            <span>16 GB</span>
          </div>
        </Field>
        {error !== null && <ErrorText className="rounded-lg bg-error/10 px-3 py-2">{error}</ErrorText>}
        <button type="submit" disabled={!valid || creating} className={primaryButton}>
          {creating && <Spinner size={14} />}
          {t("create.submit")}
        </button>
      </form>
    </ModalFrame>
  );
}
