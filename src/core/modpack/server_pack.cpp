/*
 * Rewrites a zip archive without the top-level `mods/` entries whose file names begin with an
 * entry of a fixed prefix table. strip_client_mods drives the work: a first pass over the entries
 * asks is_top_level_mod_file, then is_client_only_mod, and marks what stays. Only when something
 * was marked for removal does a second step copy the kept entries to a scratch file and rename
 * that over the input. Table and file names are folded by the same lower(), so both sides of the
 * comparison follow one rule. The choice rests on the entry's name alone.
 */
#include "core/modpack/server_pack.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/os_error.hpp"
#include "core/archive/zip_raw.hpp"

#include <algorithm>
#include <system_error>

namespace orv::core::modpack {

namespace stdfs = std::filesystem;

// Entries keep their mixed case here; lowered_prefixes folds them, so "Blur-" and "blur-" end up
// equal, which is harmless. A trailing separator narrows a match: "Ding-" takes "ding-1.0.jar" but
// not "dingbats.jar", while "Neat" takes any name that starts with those letters. The order has no
// meaning. The array size must follow the number of entries, here and in the header: a size too
// large leaves empty views at the end, and an empty prefix matches every file name.
const std::array<std::string_view, 455> CLIENT_ONLY_MOD_PREFIXES = {
    "[1.8.9] Lunar Block Overlay v1", "[1.8.9] Lunar Block Overlay-2.0.0", "3dskinlayers-",
    "Absolutely-Not-A-Zoom-Mod-", "AdaptiveTooltips-", "AdvancedChat-", "AdvancedChatCore-",
    "AdvancedChatHUD-", "AdvancedCompas-", "Ambience", "AmbientEnvironment-", "AmbientSounds_",
    "AnimaticaReforged-", "AreYouBlind-", "Armor Status HUD-", "ArmorSoundTweak-", "Audio Improvements",
    "BH-Menu-", "Batty's Coordinates PLUS Mod", "BetterAdvancements-", "BetterAnimationsCollection-",
    "BetterModsButton-", "BetterDarkMode-", "BetterF3-", "BetterFog-", "BetterFoliage-", "BetterGrassify-",
    "BetterPingDisplay-", "BetterPlacement-", "BetterTaskbar-", "BetterThanBunnies-", "BetterThirdPerson",
    "BetterTitleScreen-", "Blur-", "BoccHUD-", "BorderlessWindow-", "CTM-", "Chat Ping", "CheatDetector-",
    "ChunkAnimator-", "Clear-Water-", "ClientTweaks_", "CompletionistsIndex-", "Controller Support-",
    "Controlling-", "CraftPresence-", "CullLessLeaves-", "CustomCursorMod-", "CustomMainMenu-",
    "DefaultOptions_", "DefaultSettings-", "DeleteWorldsToTrash-", "DetailArmorBar-", "Ding-", "DripSounds-",
    "Durability101-", "DurabilityNotifier-", "DynamicSurroundings-", "DynamicSurroundingsHuds-", "EasyLAN-",
    "EffectsLeft-", "EiraMoticons_", "EnchantmentDescriptions-", "EnhancedTooltips-", "EnhancedVisuals_",
    "EquipmentCompare-", "EuphoriaPatcher-", "FPS-Monitor-", "FabricCustomCursorMod-", "FadingNightVision-",
    "Fallingleaves-", "FancyBlockParticles-", "FancySpawnEggs", "FancyVideo-API-", "farsight-",
    "FirstPersonMod", "FogTweaker-", "vanillazoom-", "ForgeCustomCursorMod-", "Forgematica-", "FpsReducer-",
    "FpsReducer2-", "FullscreenWindowed-", "GameMenuModOption-", "GpuTape-", "GPUTape-", "HealthOverlay-",
    "HeldItemTooltips-", "HorseStatsMod-", "ImmediatelyFast-", "ImmediatelyFastReforged-",
    "InventoryEssentials_", "InventoryHud_", "InventorySpam-", "InventoryTweaks-", "ItemBorders-",
    "ItemLocks-", "ItemPhysicLite_", "ItemStitchingFix-", "JBRA-Client-", "JustEnoughCalculation-",
    "JustEnoughEffects-", "JustEnoughProfessions-", "KeepTheResourcePack-", "LeaveMyBarsAlone-",
    "LLOverlayReloaded-", "LongerChatHistory-", "LOTRDRP-", "LegendaryTooltips", "LegendaryTooltips-",
    "LightOverlay-", "MaFgLib-", "MinecraftCapes", "MineMenu-", "MoBends", "Mocap-", "ModernUI-",
    "MouseTweaks-", "MyServerIsCompatible-", "Neat", "Neat-", "NekosEnchantedBooks-", "NoAutoJump-", "NoFog-",
    "Notes-", "NotifMod-", "OldJavaWarning-", "OptiFine", "OptiFine_", "OptiForge", "OptiForge-",
    "OverflowingBars-", "PackMenu-", "PackModeMenu-", "ParticleEffects-", "Particle Effects-", "Perception-",
    "PickUpNotifier-", "Ping-", "PingHUD-", "PlayerListHeads-", "PresenceFootsteps-", "RPG-HUD-", "ReAuth-",
    "Redstone Sound Slider-", "Reforgium-", "ResourceLoader-", "ResourcePackOrganizer", "RocknRoller-",
    "Ryoamiclights-", "RyoamicLights-", "ShoulderSurfing-", "ShulkerTooltip-", "SimpleDiscordRichPresence-",
    "SimpleWorldTimer-", "SoundFilters-", "Sounds-", "SourceHop-", "SpawnerFix-", "StylishEffects-",
    "TextruesRubidiumOptions-", "TRansliterationLib-", "TipTheScales-", "Tips-", "Toast Control-",
    "Toast-Control-", "ToastControl-", "TravelersTitles-", "VoidFog-", "VR-Combat_", "Vramo21-", "Vramo-",
    "vramo21-", "WindowedFullscreen-", "WorldNameRandomizer-", "YeetusExperimentus-", "YungsMenuTweaks-",
    "[1.12.2]DamageIndicatorsMod-", "[1.12.2]bspkrscore-", "advancementscreenshot-", "ae_pattern_improve-",
    "ahznbstools-", "aiftbtranslator-", "antighost-", "anviltooltipmod-", "appliedsorting-", "armorchroma-",
    "armorhud", "armorpointspp-", "auditory-", "authme-", "auto-reconnect-", "autojoin-", "autoreconnect-",
    "axolotl-item-fix-", "backtools-", "bannerunlimited-", "bbs-", "beddium-", "beenfo-", "better_client-",
    "better_tooltips-", "better-clouds-", "better_hp-", "better-hp-", "betterHP_", "better-recipe-book-",
    "betterbiomeblend-", "bhmenu-", "blinkload-", "block-counter-", "blur-", "borderless-", "cat_jam-",
    "catalogue-", "cave_dust-", "cfwinfo-", "chestsearchbar-", "citresewn-", "charmonium-", "chat_heads-",
    "cherishedworlds-", "cirback-1.0-", "classicbar-", "cleanview", "clientcrafting-", "clienttweaks-",
    "cobblemon-ui-tweaks-", "combat_music-", "configured-", "connectedness-", "controllable-", "coolrain-",
    "crash_assistant-", "colorwheel-", "colorwheel_patcher-", "cubium-", "cullleaves-", "cullparticles-",
    "currentgamemusictrack-", "custom-crosshair-mod-", "customcursor-", "customdiscordrpc-", "cwb-",
    "darkness-", "dashloader-", "defaultoptions-", "desiredservers-", "discordrpc-",
    "distraction_free_recipes-", "drippyloadingscreen-", "drippyloadingscreen_", "durabilitytooltip-",
    "dynamic-fps-", "dynamic-music-", "dynamiccrosshair-", "dynamiclights-", "dynamiclightsreforged-",
    "dynmus-", "e4mc-", "effective-", "eggtab-", "eguilib-", "eiramoticons-", "embeddium-",
    "enchantment-lore-", "enhanced_boss_bars-", "entity-texture-features-", "entity_texture_features-",
    "entity_model_features_", "entityculling-", "essential_", "exhaustedstamina-", "extremesoundmuffler-",
    "fabricemotes-", "fancymenu_", "fancymenu_video_extension", "fast-ip-ping-", "fastquit-", "firstperson-",
    "flerovium-", "flickerfix-", "fm_audio_extension_", "fabricmod_VoxelMap-", "forestryworktabledisplay-",
    "forgemod_VoxelMap-", "forgeshot-", "freecam-", "freelook-", "ftbpromoter-", "fullbrightnesstoggle-",
    "galacticraft-rpc-", "gamestagesviewer-", "gpumemleakfix-", "grid-", "guiclock-", "guicompass-",
    "guideme-", "guifollowers-", "helium-", "hennyfullbright-", "hiddenrecipebook_", "hiddenrecipebook-",
    "hidehands-", "idle_boost-", "ijmtweaks-", "immersivearmorhud-", "immersivemessages-", "immersivetips-",
    "improvedsignediting-", "infinitemusic-", "inline_tooltips-", "inventoryhud.", "inventoryprofiles",
    "irisblockcompat-", "itemzoom", "itlt-", "jeed-", "jehc-", "jei_hover_search-", "jeiintegration_",
    "jumpoverfences-", "just-enough-harvestcraft-", "justenoughbeacons-", "justenoughdrags-", "justzoom_",
    "keybindspurger-", "keymap-", "keywizard-", "lazurite-", "lazydfu-", "lib39-", "light-overlay-",
    "lightfallclient-", "lightspeed-", "litematica-", "loadmyresources_", "lock_minecart_view-", "lootbeams-",
    "lwl-", "macos-input-fixes-", "magnesium_extras-", "maptooltip-", "massunbind", "mcbindtype-", "mcqoy-",
    "mcwifipnp-", "medievalmusic-", "mekalus-", "memoryusagescreen-", "mightyarchitect-", "mindful-eating-",
    "minetogether-", "minihud-", "miningspeedtooltips-", "mobplusplus-", "modcredits-", "modernworldcreation_",
    "modnametooltip-", "modnametooltip_", "moreoverlays-", "mousewheelie-", "movement-vision-", "multihotbar-",
    "music_delay_reducer-", "music-duration-reducer-", "musicdr-", "nbt_glint-", "neiRecipeHandlers-",
    "ngrok-lan-expose-mod-", "no_nv_flash-", "nopotionshift_", "nostartupmessages-", "notenoughanimations-",
    "obscure_tooltips_fix-", "oculus-", "omegamute-", "optigui-", "ornaments-", "overlaytweaks-",
    "overloadedarmorbar-", "panorama-", "paperdoll-", "particle-rain-", "particular-",
    "perdimensionbrightness-", "persistentinventorysearch-", "physics-mod-", "phosphor-",
    "preciseblockplacing-", "radon-", "realm-of-lost-souls-", "rebind_narrator-", "rebind-narrator-",
    "rebindnarrator-", "rebrand-", "reforgium-", "relictium-", "replanter-", "resource_gamma_util-", "rrls-",
    "rubidium-", "rubidium_extras-", "screenshot-to-clipboard-", "seasonhud-", "servercountryflags-",
    "shut_up_gl_error-", "shutupexperimentalsettings-", "shutupmodelloader-", "signtools-", "simple-rpc-",
    "simpleautorun-", "simplefog-", "smartcursor-", "smarthud-", "smoke-suppression-", "smoothboot-",
    "smoothfocus-", "sodium-fabric-", "sodium-shader-support-", "sodiumcoreshadersupport-",
    "sodiumoptionsapi-", "sodiumdynamiclights-", "sodiumextras-", "sodiumleafculling-",
    "sodiumoptionsmodcompat-", "sounddeviceoptions-", "soundreloader-", "sounds-", "spoticraft-",
    "status-effect-bars-", "stop_rendering-", "skinlayers3d-", "talkingheads-", "textrues_embeddium_options-",
    "tconplanner-", "timestamp-chat-", "timestamps-", "tooltipscroller-", "torchoptimizer-", "torohealth-",
    "totaldarkness", "toughnessbar-", "translucent-window-", "tweakeroo-", "viaforge-", "wakes-",
    "watermedia-", "whats-that-slot-", "wheredididie-", "wisla-", "xenon-", "xanders-sodium-options-",
    "xlifeheartcolors-", "yisthereautojump"};

namespace {

// Lower-cased: ASCII letters, and the two characters outside ASCII whose lower case is
// ASCII (KELVIN SIGN, and the dotted capital I with its dot kept as a combining mark).
std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
      out.push_back('k');
      // Skips the other two bytes of the sequence; the loop's own step passes the first. Near the
      // end of the text substr just answers a shorter view, so a cut-off sequence compares unequal
      // and its bytes are copied as they are.
      i += 2;
    } else if (text.substr(i, 2) == "\xC4\xB0") {
      // Two bytes in, three out: a plain "i", then the combining dot as CC 87.
      out += "i\xCC\x87";
      i += 1;
    } else {
      // Letters outside ASCII pass through byte for byte and keep their case, so "É" and "é" stay
      // different.
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// The table is folded once, on the first call. Initialisation of a function-local static is
// guarded by the language, so first calls from several threads at once still build it one time;
// after that it is only read.
const std::vector<std::string>& lowered_prefixes() {
  static const std::vector<std::string> table = [] {
    std::vector<std::string> out;
    out.reserve(CLIENT_ONLY_MOD_PREFIXES.size());
    for (std::string_view p : CLIENT_ONLY_MOD_PREFIXES) out.push_back(lower(p));
    return out;
  }();
  return table;
}

}  // namespace

// Looks at the folder, not at the kind of file: no extension is tested, so "mods/readme.txt"
// passes too. "././mods/a.jar" is cut down to "mods/a.jar" and passes.
bool is_top_level_mod_file(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  // 5 is the length of "mods/". The size test refuses the bare folder entry "mods/", and the
  // search from position 5 refuses anything deeper, such as "mods/sub/a.jar".
  return name.starts_with("mods/") && name.size() > 5 && name.find('/', 5) == std::string_view::npos;
}

// Expects a bare file name, since only its beginning is compared: "Oculus-1.7.jar" becomes
// "oculus-1.7.jar" and matches "oculus-", while "mods/oculus-1.7.jar" would not. The table is
// scanned in order until the first hit.
bool is_client_only_mod(std::string_view file_name) {
  const std::string name = lower(file_name);
  const auto& table = lowered_prefixes();
  return std::any_of(table.begin(), table.end(), [&](const std::string& p) { return name.starts_with(p); });
}

// `send` runs on the calling thread, in the middle of the work. If it throws in the first pass,
// nothing has been written yet; if it throws while repacking, the scratch file is removed and the
// exception goes on to the caller.
std::vector<std::string> strip_client_mods(const stdfs::path& path,
                                           const std::function<void(const records::StripProgress&)>& send) {
  archive::RawZip zip(path);
  const auto& entries = zip.entries();
  const auto n = static_cast<std::uint32_t>(entries.size());
  // Runs parallel to `entries`: position i speaks for entry i, and copy_to receives it in that
  // form. Everything stays unless the loop clears its flag.
  std::vector<bool> keep(entries.size(), true);
  std::vector<std::string> removed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    send({.phase = "extracting", .current = static_cast<std::uint32_t>(i + 1), .total = n});
    // Done for each entry ahead of the name filters, so it also covers entries that will stay. A
    // throw here ends the run before a scratch file exists.
    zip.check_entry(i);
    const std::string& name = entries[i].name;
    // Folder entries are left alone. The backslash form needs its own test because
    // is_top_level_mod_file does not see a backslash as a separator and would let such a name
    // through.
    if (name.ends_with('/') || name.ends_with('\\')) continue;
    if (!is_top_level_mod_file(name)) continue;
    // A slash is certain to be found, as the name has just passed the "mods/" test; "./mods/a.jar"
    // gives "a.jar".
    std::string file = name.substr(name.rfind('/') + 1);
    if (!is_client_only_mod(file)) continue;
    // The list and the flags change together, so removed.size() equals the number of cleared
    // flags. The repacking total below counts on that.
    removed.push_back(std::move(file));
    keep[i] = false;
  }
  if (removed.empty()) return removed;

  std::error_code ec;
  // Read before the rename, while the path still names the input. The mask keeps the read, write
  // and execute bits and drops set-id and sticky bits. If status fails it reports unknown
  // permissions, which the mask would turn into 0777; hence the test of `ec` before `mode` is
  // used, with 0644 as the fallback.
  const stdfs::perms mode = stdfs::status(path, ec).permissions() & stdfs::perms::all;
  // The scratch file lies beside the input so that both are on one filesystem, which the rename
  // needs.
  const stdfs::path scratch = orv::fs::temp_sibling(path);
  // Number of entries kept, but at least 1, so that a progress display never divides by zero: 10
  // entries with 3 removed give 7, 3 with 3 removed give 1 instead of 0.
  const std::uint32_t total = std::max<std::uint32_t>(1, n - static_cast<std::uint32_t>(removed.size()));
  std::uint32_t count = 0;
  try {
    // `ec` must still hold the result of status here. The counter is raised before it is sent, so
    // the records start at 1.
    zip.copy_to(scratch, keep, ec ? stdfs::perms(0644) : mode,
                [&] { send({.phase = "repacking", .current = ++count, .total = total}); });
    // The input is replaced only after copy_to has returned, so the path never names a
    // half-written archive.
    stdfs::rename(scratch, path);
  } catch (const stdfs::filesystem_error& e) {
    // The overload with an error code does not throw, so a failed clean-up cannot hide the first
    // error. That error lives in `e`, and overwriting `ec` does not touch it. Callers get the
    // system's text without the scratch path that the filesystem_error's own message may carry.
    stdfs::remove(scratch, ec);
    throw Error(os_error_text(e.code()));
  } catch (...) {
    // Any other exception, including one from `send`, leaves unchanged once the scratch file has
    // been dealt with.
    stdfs::remove(scratch, ec);
    throw;
  }
  // The replaced input is freed at its last close; the answer need not wait for that.
  zip.close_in_background();
  return removed;
}

}  // namespace orv::core::modpack
