import { useCallback } from "react";
import { useSettingsStore } from "../stores/settings";
import { TRANSLATIONS, type Language, type TextKey } from "./translations";

export { LANGUAGES, TRANSLATIONS, type Language, type TextKey } from "./translations";

export type TextValues = Readonly<Record<string, string | number>>;

// The text of `key` in `language`, else in English, else the key itself, with every
// "{name}" that `values` holds filled in; other placeholders stay as they are. Values
// are put in once: a value that itself holds "{name}" is not filled again.
export function translate(language: string, key: TextKey, values?: TextValues): string {
  const table: Partial<Record<string, string>> = TRANSLATIONS[language as Language] ?? {};
  const text = table[key] ?? (TRANSLATIONS.en as Partial<Record<string, string>>)[key] ?? key;
  if (!values) return text;
  return text.replace(/\{([^{}]+)\}/g, (whole, name: string) =>
    Object.hasOwn(values, name) ? plainText(values[name]!) : whole,
  );
}

// A number in its shortest decimal form, never in exponent notation (1e21 is
// "1000000000000000000000", 1e-7 is "0.0000001").
export function plainText(value: string | number): string {
  if (typeof value === "string") return value;
  const text = String(value);
  const match = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!match) return text;
  const [, sign, lead, rest = "", exponent] = match;
  const digits = lead! + rest;
  const point = 1 + Number(exponent);
  if (point <= 0) return `${sign}0.${"0".repeat(-point)}${digits}`;
  return sign + digits.padEnd(point, "0");
}

// The texts in the language of the settings; a component that calls it draws again
// when the language changes.
export function useI18n() {
  const language = useSettingsStore((state) => state.language);
  const t = useCallback((key: TextKey, values?: TextValues) => translate(language, key, values), [language]);
  return { t, language };
}
