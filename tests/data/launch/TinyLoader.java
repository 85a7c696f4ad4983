import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

// A stand-in for a mod loader's main class in launch tests: it leaves tiny-loader.txt in
// its working directory and hands the game its arguments.
public class TinyLoader {
  public static void main(String[] args) throws Exception {
    Files.write(Paths.get("tiny-loader.txt"), "TinyLoader\n".getBytes(StandardCharsets.UTF_8));
    TinyGame.main(args);
  }
}
