// The browsers the page is tested in, driven by puppeteer-core: Debian's
// Chromium (over the DevTools protocol) and Debian's Firefox ESR (over
// WebDriver BiDi), headless, each launch with a new empty profile. The
// engine is TAX90_BROWSER (chromium, the default, or firefox); each is
// found on PATH or named by TAX90_CHROMIUM or TAX90_FIREFOX.
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';

export const ENGINE = process.env.TAX90_BROWSER ?? 'chromium';

const ENGINES = {
  chromium: { variable: 'TAX90_CHROMIUM', names: ['chromium', 'chromium-browser'], package: 'chromium' },
  firefox: { variable: 'TAX90_FIREFOX', names: ['firefox-esr', 'firefox'], package: 'firefox-esr' },
};

export function findBrowser(engine = ENGINE) {
  const known = ENGINES[engine];
  if (!known) throw new Error(`TAX90_BROWSER=${engine}: not one of ${Object.keys(ENGINES).join(', ')}`);
  const named = process.env[known.variable];
  if (named) return named;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of known.names) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error(`no ${engine} found: install Debian's ${known.package} or set ${known.variable}`);
}

// options.scale: a device pixel ratio for the whole browser, as a zoomed
// page or a phone's screen has it (both engines; in Firefox a canvas's
// device pixels stay at its CSS size, and Chromium's emulated ratios alone
// would do the same); options.mouse: a fine pointer (both engines;
// headless, neither has a pointer at all).
function chromiumOptions(options) {
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  if (options.scale) args.push(`--force-device-scale-factor=${options.scale}`);
  // A mouse, as a desktop has (headless, Chromium has no pointer at all).
  if (options.mouse) args.push('--blink-settings=primaryPointerType=4,availablePointerTypes=4,primaryHoverType=2,availableHoverTypes=2');
  return { browser: 'chrome', args };
}

// options.javaScript: false for pages with JavaScript turned off (Firefox
// only: Chromium turns it off for a page, see page.mjs).
function firefoxOptions(options) {
  // A mouse: a fine pointer that can hover (the capability bits 2 and 4).
  const mouse = options.mouse ? { 'ui.primaryPointerCapabilities': 6, 'ui.allPointerCapabilities': 6 } : {};
  const script = options.javaScript === false ? { 'javascript.enabled': false } : {};
  // A zoomed page: each CSS pixel of that many device pixels.
  const scale = options.scale ? { 'layout.css.devPixelsPerPx': String(options.scale) } : {};
  return {
    browser: 'firefox',
    extraPrefsFirefox: {
      ...mouse,
      ...script,
      ...scale,
      // Nothing fetched from outside the page's own server.
      'app.update.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      'extensions.getAddons.cache.enabled': false,
    },
  };
}

// Resolves to { browser, engine, close() }; close also removes the profile.
export async function launchBrowser(engine = ENGINE, settings = {}) {
  const profile = mkdtempSync(join(tmpdir(), `tax90-${engine}-`));
  const options = engine === 'firefox' ? firefoxOptions(settings) : chromiumOptions(settings);
  const browser = await puppeteer.launch({
    ...options,
    executablePath: findBrowser(engine),
    userDataDir: profile,
    headless: true,
    defaultViewport: { width: 1280, height: 800 },
  });
  return {
    browser,
    engine,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
