// Component tests: motion jumps to each animation's end (happy-dom has no layout and no
// real animation timeline).
import { MotionGlobalConfig } from "motion/react";

MotionGlobalConfig.skipAnimations = true;
