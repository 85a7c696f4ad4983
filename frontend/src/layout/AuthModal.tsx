import { Copy, ExternalLink, LogIn } from "lucide-react";
import { AnimatePresence } from "motion/react";
import { useEffect, useState } from "react";
import { errorText, openExternal } from "../bridge";
import { copyToClipboard } from "../components/clipboard";
import { ModalFrame } from "../components/ModalFrame";
import { Spinner } from "../components/Spinner";
import { useI18n } from "../i18n";
import { httpsAddress } from "../components/address";
import { useAuthStore } from "../stores/auth";

const primaryButton =
  "flex w-full items-center justify-center gap-2 rounded-lg bg-primary px-3 py-2 text-sm font-medium text-white hover:opacity-90";

// The sign-in dialog, shown while the auth store's modalOpen is set.
export function AuthModal() {
  const open = useAuthStore((state) => state.modalOpen);
  const closeModal = useAuthStore((state) => state.closeModal);
  const { t } = useI18n();
  return (
    <AnimatePresence>
      {open && (
        <ModalFrame title={t("auth.title")} onClose={closeModal}>
          <AuthSteps />
        </ModalFrame>
      )}
    </AnimatePresence>
  );
}

function AuthSteps() {
  const { t } = useI18n();
  const step = useAuthStore((state) => state.step);
  const info = useAuthStore((state) => state.deviceCodeInfo);
  const errorMessage = useAuthStore((state) => state.errorMessage);
  const startAuth = useAuthStore((state) => state.startAuth);
  usePolling();

  if (step === "loading") {
    return (
      <div className="flex flex-col items-center gap-3 py-4">
        <Spinner size={28} className="text-primary" />
        <p className="text-sm text-muted-foreground">{t("auth.connecting")}</p>
      </div>
    );
  }
  if (step === "waiting_user" && info) return <CodeStep userCode={info.userCode} address={info.verificationUri} />;
  if (step === "error") {
    return (
      <div className="flex flex-col gap-4">
        <p className="text-center text-sm break-words text-red-500">{errorMessage ?? t("auth.unknownError")}</p>
        <button
          type="button"
          onClick={() => void startAuth()}
          className="w-full rounded-lg bg-muted px-3 py-2 text-sm font-medium hover:bg-border"
        >
          {t("auth.retry")}
        </button>
      </div>
    );
  }
  return (
    <div className="flex flex-col items-center gap-2 text-center">
      <div className="flex size-14 items-center justify-center rounded-full bg-primary/15">
        <LogIn size={26} className="text-primary" aria-hidden />
      </div>
      <p className="mt-1 text-sm font-medium">{t("auth.loginTitle")}</p>
      <p className="text-xs text-muted-foreground">{t("auth.loginSub")}</p>
      <button type="button" onClick={() => void startAuth()} className={`mt-3 ${primaryButton}`}>
        {t("auth.signIn")}
      </button>
    </div>
  );
}

function CodeStep({ userCode, address }: { userCode: string; address: string }) {
  const { t } = useI18n();
  const [unopened, setUnopened] = useState(false);
  const safe = httpsAddress(address);

  const openPage = () => {
    if (!safe) return setUnopened(true);
    openExternal(safe).catch((error: unknown) => {
      console.error("open sign-in page", errorText(error));
      setUnopened(true);
    });
  };

  return (
    <div className="flex flex-col gap-4">
      <p className="text-center text-xs">{t("auth.enterCode")}</p>
      <div className="flex items-center gap-2 rounded-lg bg-muted px-4 py-3">
        <span className="flex-1 text-center font-mono text-2xl font-bold tracking-[0.1em] select-all" data-testid="user-code">
          {userCode}
        </span>
        <button
          type="button"
          title={t("auth.copyCode")}
          aria-label={t("auth.copyCode")}
          onClick={() => void copyToClipboard(userCode).catch((error: unknown) => console.error("copy code", errorText(error)))}
          className="flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-border hover:text-foreground"
        >
          <Copy size={16} aria-hidden />
        </button>
      </div>
      {safe !== null && (
        <button type="button" onClick={openPage} className={primaryButton}>
          <ExternalLink size={14} aria-hidden />
          {t("auth.openBrowser")}
        </button>
      )}
      {(safe === null || unopened) && (
        <div className="text-xs text-muted-foreground">
          <p>{t("auth.copyAddress")}</p>
          <p className="mt-1 rounded-md bg-muted px-2 py-1 font-mono break-all text-foreground select-all" data-testid="verification-address">
            {address}
          </p>
        </div>
      )}
      <div className="flex items-center justify-center gap-2 text-xs text-muted-foreground">
        <Spinner size={12} />
        {t("auth.waitingLogin")}
      </div>
    </div>
  );
}

// While a code is shown: one poll a period after the code appears, then the next a period
// after each answer, until the flow ends. Leaving the step or the dialog stops it.
function usePolling() {
  const step = useAuthStore((state) => state.step);
  const info = useAuthStore((state) => state.deviceCodeInfo);

  useEffect(() => {
    if (step !== "waiting_user" || !info) return;
    const period = (info.interval + 1) * 1000;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout>;
    const tick = async () => {
      const ended = await useAuthStore.getState().pollAuth();
      if (!stopped && !ended) timer = setTimeout(() => void tick(), period);
    };
    timer = setTimeout(() => void tick(), period);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [step, info]);
}
