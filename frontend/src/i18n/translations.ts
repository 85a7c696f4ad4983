// Every text of the front-end, in German and English, looked up by dotted key.
export const TRANSLATIONS = {
  en: {
    "nav.home": "Home",
    "nav.library": "Library",
    "nav.browse": "Browse",
    "nav.settings": "Settings",
    "settings.dataDir": "Data Directory",
  },
  de: {
    "nav.home": "Home",
    "nav.library": "Bibliothek",
    "nav.browse": "Browse",
    "nav.settings": "Einstellungen",
    "settings.dataDir": "Datenverzeichnis",
  },
} as const satisfies Record<string, Record<string, string>>;

export type Language = keyof typeof TRANSLATIONS;
export type TextKey = keyof (typeof TRANSLATIONS)["en"];
