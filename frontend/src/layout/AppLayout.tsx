import { AnimatePresence, motion, MotionConfig, useIsPresent } from "motion/react";
import { useEffect, useRef, useState } from "react";
import { useLocation, useOutlet } from "react-router";
import { commands, type JavaInstall } from "../bindings";
import { checkForUpdate, errorText, type Update } from "../bridge";
import { useInstanceStore } from "../stores/instances";
import { useSettingsStore } from "../stores/settings";
import { AuthModal } from "./AuthModal";
import { JavaSetupModal } from "./JavaSetupModal";
import { LogPanel } from "./LogPanel";
import { Sidebar } from "./Sidebar";
import { TitleBar } from "./TitleBar";
import { UpdateModal } from "./UpdateModal";
import { useTheme } from "./useTheme";

export const REQUIRED_JAVA_MAJORS: readonly number[] = [8, 17, 21];

// The required majors that no runtime of the list has, in the order 8, 17, 21.
export function missingJavaMajors(installs: readonly JavaInstall[]): number[] {
  return REQUIRED_JAVA_MAJORS.filter((major) => !installs.some((install) => install.majorVersion === major));
}

// The frame around every page: the title bar, then the navigation rail beside the page,
// the log panel and the dialogs the frame opens on its own. When first shown it starts,
// each without waiting for the others, the account list (the rail's account button),
// the page's own loads, the theme, the Java detection and the update check.
export function AppLayout() {
  const [missingMajors, setMissingMajors] = useState<number[]>([]);
  const [update, setUpdate] = useState<Update | null>(null);
  const [updateOpen, setUpdateOpen] = useState(false);
  const language = useSettingsStore((state) => state.language);
  const started = useRef(false);
  useTheme();

  useEffect(() => {
    document.documentElement.lang = language;
  }, [language]);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    // The runtime list is not stored, so this runs once per start of the application.
    if (!useSettingsStore.getState().javaInstallsLoaded) {
      commands
        .detectJavaInstalls()
        .then((installs) => {
          useSettingsStore.getState().setJavaInstalls(installs);
          const missing = missingJavaMajors(installs);
          if (missing.length > 0) setMissingMajors(missing);
        })
        .catch((error: unknown) => {
          console.debug("detect_java_installs", errorText(error));
          useSettingsStore.setState({ javaDetectionFailed: true });
        });
    }
    checkForUpdate()
      .then((found) => found && setUpdate(found))
      .catch((error: unknown) => console.debug("plugin:updater|check", errorText(error)));
  }, []);

  return (
    <MotionConfig reducedMotion="user">
      <div className="flex h-full flex-col">
        <TitleBar
          updateAvailable={update !== null}
          updateVersion={update?.version}
          onUpdateClick={() => setUpdateOpen(true)}
        />
        <div className="flex min-h-0 flex-1">
          <Sidebar />
          <main className="relative min-w-0 flex-1 overflow-hidden">
            <PageContainer />
          </main>
        </div>
        <LogPanel />
        <AuthModal />
        {missingMajors.length > 0 && (
          <JavaSetupModal missing={missingMajors} onFinish={() => setMissingMajors([])} onSkip={() => setMissingMajors([])} />
        )}
        {updateOpen && update && <UpdateModal update={update} onClose={() => setUpdateOpen(false)} />}
      </div>
    </MotionConfig>
  );
}

// The current page, scrolling on its own above the log panel while one is open. A route
// change fades the old page out while the new one fades in; the leaving page takes no
// pointer. The pages sit on top of each other, so one leaving moves nothing: without
// `presenceAffectsLayout`, every render here would hand each animated element of the
// page a new presence and draw it again.
function PageContainer() {
  const { pathname } = useLocation();
  return (
    <AnimatePresence initial={false} presenceAffectsLayout={false}>
      <Page key={pathname} path={pathname} />
    </AnimatePresence>
  );
}

function Page({ path }: { path: string }) {
  const present = useIsPresent();
  const logOpen = useInstanceStore((state) => state.openLogId !== null);
  // The page of the route this container was made for, kept while it fades out.
  const outlet = useOutlet();
  const [page] = useState(outlet);
  return (
    <motion.div
      data-page={path}
      className={`absolute inset-x-0 top-0 overflow-y-auto p-6 ${present ? "" : "pointer-events-none"}`}
      style={{ bottom: logOpen ? "40vh" : 0 }}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.1 }}
    >
      {page}
    </motion.div>
  );
}
