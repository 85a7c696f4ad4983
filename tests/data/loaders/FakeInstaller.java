import java.io.File;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Properties;

// A stand-in for a loader installer in tests, run as
//   java -Djava.awt.headless=true -jar <jar> --installClient <dir>
// in <dir>. It checks what a launcher must hand it (exit 2 and a line on standard error
// when something is missing), appends a line to <dir>/installer-runs.txt, and then does
// what fake-installer/plan.properties in its own jar says:
//   stdout, stderr    lines to print, separated by "|"
//   stderrBytes       that many more bytes of standard error, in lines of 100
//   sleepMs           a wait before the files are written
//   files             paths below <dir>, separated by "|", each copied from the jar's
//                     entry fake-installer/files/<path>
//   exit              the exit code (0 by default)
public class FakeInstaller {
  static void fail(String problem) {
    System.err.println("fake installer: " + problem);
    System.exit(2);
  }

  static String[] list(Properties plan, String key) {
    String value = plan.getProperty(key, "");
    return value.isEmpty() ? new String[0] : value.split("\\|", -1);
  }

  public static void main(String[] args) throws Exception {
    if (!"true".equals(System.getProperty("java.awt.headless"))) fail("not headless");
    if (args.length != 2 || !args[0].equals("--installClient")) fail("arguments are not --installClient <dir>");
    File dir = new File(args[1]);
    if (!dir.isAbsolute()) fail("the folder is not absolute: " + args[1]);
    if (!dir.getCanonicalPath().equals(new File(".").getCanonicalPath())) fail("not run in " + args[1]);
    if (!new File(dir, "launcher_profiles.json").isFile()) fail("no launcher_profiles.json");

    Properties plan = new Properties();
    try (InputStream in = FakeInstaller.class.getResourceAsStream("/fake-installer/plan.properties")) {
      if (in != null) plan.load(new InputStreamReader(in, StandardCharsets.UTF_8));
    }
    Files.write(dir.toPath().resolve("installer-runs.txt"), "run\n".getBytes(StandardCharsets.UTF_8),
                StandardOpenOption.CREATE, StandardOpenOption.APPEND);

    PrintStream out = new PrintStream(System.out, false, "UTF-8");
    for (String line : list(plan, "stdout")) out.println(line);
    out.flush();
    PrintStream err = new PrintStream(System.err, false, "UTF-8");
    long flood = Long.parseLong(plan.getProperty("stderrBytes", "0"));
    String hundred = "x".repeat(99);
    for (long written = 0; written < flood; written += 100) err.println(hundred);
    for (String line : list(plan, "stderr")) err.println(line);
    err.flush();

    Thread.sleep(Long.parseLong(plan.getProperty("sleepMs", "0")));
    for (String path : list(plan, "files")) {
      Path target = dir.toPath().resolve(path);
      Files.createDirectories(target.getParent());
      try (InputStream in = FakeInstaller.class.getResourceAsStream("/fake-installer/files/" + path)) {
        if (in == null) fail("no entry for " + path);
        Files.write(target, in.readAllBytes());
      }
    }
    System.exit(Integer.parseInt(plan.getProperty("exit", "0")));
  }
}
