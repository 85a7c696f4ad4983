import { CircleArrowUp } from "lucide-react";
import { useRef, useState } from "react";
import { errorText, restartApp, type Update } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { ModalFrame } from "../components/ModalFrame";
import { useI18n } from "../i18n";
import { focusDialogOf, StartupButtons } from "./StartupButtons";

export interface UpdateModalProps {
  update: Update;
  onClose: () => void;
}

// Installs the update the start-up check found, then restarts the application. A failure
// of either keeps the dialog open with the error line, for another attempt or closing.
export function UpdateModal({ update, onClose }: UpdateModalProps) {
  const { t } = useI18n();
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const body = useRef<HTMLDivElement>(null);

  const install = async () => {
    if (running.current) return;
    running.current = true;
    focusDialogOf(body.current);
    setInstalling(true);
    setError(null);
    try {
      await update.downloadAndInstall();
      await restartApp();
    } catch (failure) {
      setError(errorText(failure));
      setInstalling(false);
      running.current = false;
    }
  };

  return (
    <ModalFrame
      variant="startup"
      icon={<CircleArrowUp size={18} aria-hidden className="mt-0.5 shrink-0 text-primary" />}
      title={t("update.confirm.title")}
      description={t("update.confirm.desc", { version: update.version })}
      onClose={onClose}
      closable={!installing}
    >
      <div ref={body} className="contents">
        {error !== null && (
          <ErrorText size="xs">
            {t("update.error")}: {error}
          </ErrorText>
        )}
        <StartupButtons
          secondary={t("update.confirm.no")}
          onSecondary={onClose}
          primary={
            <>
              <CircleArrowUp size={14} aria-hidden />
              {t("update.confirm.yes")}
            </>
          }
          busyLabel={t("update.installing")}
          onPrimary={() => void install()}
          busy={installing}
        />
      </div>
    </ModalFrame>
  );
}
