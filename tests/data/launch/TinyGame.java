import java.io.BufferedOutputStream;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.HashMap;
import java.util.Map;

// A stand-in for the game in launch tests. It writes its arguments to tiny-game-args.txt
// in its working directory, checks the ones a launcher must pass, prints to both streams
// and then exits or waits. Options come as extra game arguments, or as "key value" lines
// of the file tiny-game.options in its working directory:
//   --tinyMode exit|wait|flood   --tinyLines N   --tinyErrLines N   --tinyLineBytes N
//   --tinySleepMs N              --tinyExit N
public class TinyGame {
  static OutputStream out = new BufferedOutputStream(new FileOutputStream(FileDescriptor.out), 1 << 16);
  static OutputStream err = new BufferedOutputStream(new FileOutputStream(FileDescriptor.err), 1 << 16);

  static void line(OutputStream s, String text) throws Exception {
    s.write((text + "\n").getBytes(StandardCharsets.UTF_8));
  }

  static String padded(String text, int bytes) {
    StringBuilder b = new StringBuilder(text);
    while (b.length() < bytes) b.append('.');
    return b.toString();
  }

  static void fail(String problem) throws Exception {
    line(err, "tiny game: " + problem);
    err.flush();
    System.exit(3);
  }

  public static void main(String[] args) throws Exception {
    Files.write(Paths.get("tiny-game-args.txt"), Arrays.asList(args), StandardCharsets.UTF_8);
    Map<String, String> opt = new HashMap<>();
    if (new File("tiny-game.options").exists())
      for (String l : Files.readAllLines(Paths.get("tiny-game.options"), StandardCharsets.UTF_8)) {
        String[] kv = l.trim().split(" ", 2);
        if (kv.length == 2) opt.put(kv[0], kv[1]);
      }
    for (int i = 0; i + 1 < args.length; i++)
      if (args[i].startsWith("--")) opt.put(args[i].substring(2), args[i + 1]);

    for (String key : new String[] {"username", "uuid", "accessToken", "gameDir", "version", "assetsDir"})
      if (!opt.containsKey(key) || opt.get(key).isEmpty()) fail("missing --" + key);
    String here = new File(".").getCanonicalPath();
    if (!new File(opt.get("gameDir")).getCanonicalPath().equals(here)) fail("--gameDir is not the working directory");
    String natives = System.getProperty("java.library.path", "");
    if (!new File(natives).getCanonicalPath().equals(new File(here, "natives").getCanonicalPath()))
      fail("java.library.path is " + natives);

    line(out, "Setting user: " + opt.get("username"));
    line(out, "(Session ID is token:" + opt.get("accessToken") + ":" + opt.get("uuid") + ")");
    out.write(new byte[] {'G', 'r', (byte) 0xc3, (byte) 0xbc, (byte) 0xc3, (byte) 0x9f, 'e', '\n'});
    out.write(new byte[] {'b', 'a', 'd', ' ', (byte) 0xff, ' ', 'b', 'y', 't', 'e', '\n'});
    line(err, "tiny game on stderr");
    out.flush();
    err.flush();

    String mode = opt.getOrDefault("tinyMode", "exit");
    if (mode.equals("flood")) {
      final int lines = Integer.parseInt(opt.getOrDefault("tinyLines", "0"));
      final int errLines = Integer.parseInt(opt.getOrDefault("tinyErrLines", "0"));
      final int bytes = Integer.parseInt(opt.getOrDefault("tinyLineBytes", "0"));
      Thread errors = new Thread(() -> {
        try {
          for (int i = 0; i < errLines; i++) line(err, padded(String.format("err %06d ", i), bytes));
          err.flush();
        } catch (Exception e) {
          throw new RuntimeException(e);
        }
      });
      errors.start();
      for (int i = 0; i < lines; i++) line(out, padded(String.format("out %06d ", i), bytes));
      out.flush();
      errors.join();
    } else if (mode.equals("wait")) {
      line(out, "waiting");
      out.flush();
      Thread.sleep(Long.MAX_VALUE);
    }
    Thread.sleep(Long.parseLong(opt.getOrDefault("tinySleepMs", "0")));
    line(out, "tiny game done");
    out.flush();
    System.exit(Integer.parseInt(opt.getOrDefault("tinyExit", "0")));
  }
}
