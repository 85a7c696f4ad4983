import { TRANSLATIONS, type Language, type TextKey } from "./translations";

export { TRANSLATIONS, type Language, type TextKey } from "./translations";

// The text of `key` in `language`, else in English, else the key itself, with every
// "{name}" filled from `values`.
export function translate(language: Language, key: TextKey, values: Record<string, string | number> = {}): string {
  const table: Partial<Record<TextKey, string>> = TRANSLATIONS[language];
  const text = table[key] ?? TRANSLATIONS.en[key] ?? key;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

// The language setting arrives with the settings store; until then the front-end speaks English.
export function useI18n() {
  const language: Language = "en";
  return {
    language,
    t: (key: TextKey, values?: Record<string, string | number>) => translate(language, key, values),
  };
}
