// An instance's screenshots: a grid of thumbnails and one image at a time.
import { ImageIcon } from "lucide-react";
import { useEffect, useState } from "react";
import { commands, type Instance } from "../bindings";
import { convertFileSrc, errorText } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { ModalFrame } from "../components/ModalFrame";
import { Spinner } from "../components/Spinner";
import { useI18n } from "../i18n";

// The part of a path after its last "/" or "\".
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

export interface ScreenshotsModalProps {
  instance: Instance;
  onClose: () => void;
}

export function ScreenshotsModal({ instance, onClose }: ScreenshotsModalProps) {
  const { t } = useI18n();
  const id = instance.id;
  const [paths, setPaths] = useState<string[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [shown, setShown] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    setLoading(true);
    setShown(null);
    commands.listScreenshots(id).then(
      (answer) => {
        if (!current) return;
        setPaths(answer);
        setError(null);
        setLoading(false);
      },
      (failure: unknown) => {
        console.error(errorText(failure));
        if (!current) return;
        setPaths([]);
        setError(errorText(failure));
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [id]);

  return (
    <ModalFrame variant="wide" title={t("screenshots.title")} description={<span className="block truncate">{instance.name}</span>} onClose={onClose}>
      {loading ? (
        <div className="flex justify-center py-8 text-muted-foreground" data-testid="screenshots-loading">
          <Spinner size={22} />
        </div>
      ) : error !== null ? (
        <ErrorText>{error}</ErrorText>
      ) : paths.length === 0 ? (
        <div className="flex flex-col items-center gap-1 py-8 text-center">
          <ImageIcon size={32} aria-hidden className="mb-2 text-muted-foreground/40" />
          <p className="text-sm text-muted-foreground">{t("screenshots.none")}</p>
          <p className="text-xs break-all text-muted-foreground/70">
            Screenshots liegen unter instances/{instance.name}/screenshots/
          </p>
        </div>
      ) : shown === null ? (
        <div className="grid max-h-[320px] grid-cols-3 gap-2 overflow-y-auto" data-testid="screenshot-grid">
          {paths.map((path) => (
            <button
              key={path}
              type="button"
              title={fileNameOf(path)}
              aria-label={fileNameOf(path)}
              onClick={() => setShown(path)}
              className="aspect-video overflow-hidden rounded-md border border-border bg-muted hover:border-primary"
            >
              <img src={convertFileSrc(path)} alt="" loading="lazy" draggable={false} className="size-full object-cover" />
            </button>
          ))}
        </div>
      ) : (
        <div className="flex flex-col gap-2" data-testid="screenshot-view">
          <button
            type="button"
            onClick={() => setShown(null)}
            className="self-start rounded-md px-2 py-1 text-xs text-muted-foreground hover:bg-muted hover:text-foreground"
          >
            {t("screenshots.back")}
          </button>
          <img
            src={convertFileSrc(shown)}
            alt={fileNameOf(shown)}
            draggable={false}
            className="max-h-[320px] w-full rounded-md object-contain"
          />
          <p className="truncate text-xs text-muted-foreground" data-testid="screenshot-name">
            {fileNameOf(shown)}
          </p>
        </div>
      )}
    </ModalFrame>
  );
}
