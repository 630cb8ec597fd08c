// The live results page: one HTML file with its style and script. It reads /results.json, follows
// /events and draws the chosen race and category. Every name, club and code reaches the page as a
// JSON string and is put in as text (textContent), never as markup.

#include "platform/net/ResultsWebServer.h"

// The worker sends this for "/". In the script, load() fetches results.json into data, pickers()
// refills both selects, and draw() builds the tables from them. follow() listens to events and
// calls load() when the number received differs from data.verzia. The server sends the version
// given to publish() as that number, so the JSON must carry the same value in verzia; otherwise
// each event causes another fetch. If events arrive while a fetch is running, again records them
// as one: three events in that time lead to a single further load().
QByteArray ResultsWebServer::Page() {
    // The raw string ends at its closing parenthesis, delimiter and quote, so that sequence must
    // not occur in the page. Style and script have to stay inline and requests on this server: the
    // Content-Security-Policy in CommonHeaders blocks the rest. pickers() takes the selected race,
    // then the remembered one, then the first with results, then the first listed. A race change
    // clears the category before pickers() runs, or the old choice would carry over. follow()
    // reopens the stream itself just when it is CLOSED; in other states the browser reconnects,
    // and a second EventSource would double the streams.
    static const QByteArray page = QByteArrayLiteral(R"page(<!DOCTYPE html>
<html lang="sk">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Výsledky naživo</title>
<style>
:root { color-scheme: light; }
body { margin: 0; font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; font-size: 16px;
       background: #f4f6f8; color: #1b1f23; }
header { position: sticky; top: 0; background: #0b4f8a; color: #fff; padding: 8px 10px 10px; z-index: 1;
         box-shadow: 0 1px 4px rgba(0,0,0,.25); }
h1 { font-size: 1.15em; margin: 0 0 6px; display: flex; justify-content: space-between; align-items: baseline; }
#stav { font-size: .75em; font-weight: normal; opacity: .9; }
#stav.chyba { color: #ffd24d; }
.vyber { display: flex; gap: 8px; }
label { flex: 1; font-size: .75em; display: flex; flex-direction: column; gap: 2px; }
select { font-size: 1rem; padding: 6px; border-radius: 6px; border: 0; width: 100%; }
main { padding: 6px 6px 24px; }
h2 { font-size: 1em; margin: 14px 4px 4px; color: #0b4f8a; }
table { width: 100%; border-collapse: collapse; background: #fff; border-radius: 6px; overflow: hidden; }
th { text-align: left; font-size: .7em; font-weight: 600; color: #57606a; padding: 4px 4px; background: #e9eef3; }
th.por, th.stc, th.cas { text-align: right; }
td { padding: 6px 4px; border-top: 1px solid #e5e8eb; vertical-align: top; }
td.por { width: 2.2em; font-weight: 700; text-align: right; }
td.stc { width: 2.6em; text-align: right; color: #57606a; }
td.cas { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; font-weight: 600; }
td.kat { width: 2.2em; color: #57606a; }
.klub { display: block; font-size: .8em; color: #57606a; }
tr.mimo td { color: #a0a4a8; }
tr.mimo .klub { color: #b8bbbe; }
tr.nove td { background: #fff6cc; transition: background 2s; }
p.prazdne { text-align: center; color: #57606a; margin: 24px 8px; }
</style>
</head>
<body>
<header>
<h1><span id="nazov">Výsledky naživo</span><span id="stav">Pripájam…</span></h1>
<div class="vyber">
<label>Preteky<select id="preteky"></select></label>
<label>Kategória<select id="kategoria"></select></label>
</div>
</header>
<main id="vysledky"><p class="prazdne">Načítavam výsledky…</p></main>
<script>
"use strict";
let data = null, loading = false, again = false, seen = new Set(), firstDraw = true;
const $ = id => document.getElementById(id);
function el(tag, text, cls) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (cls) e.className = cls;
  return e;
}
function status(text, bad) { const s = $("stav"); s.textContent = text; s.className = bad ? "chyba" : ""; }
function remembered(key) { try { return localStorage.getItem(key) || ""; } catch (e) { return ""; } }
function remember(key, value) { try { localStorage.setItem(key, value); } catch (e) {} }
function fill(select, items, chosen) {
  select.replaceChildren();
  for (const [value, text] of items) {
    const o = el("option", text); o.value = value; select.appendChild(o);
  }
  if (items.some(i => i[0] === chosen)) select.value = chosen;
}
function pickers() {
  const races = data.preteky || [], rows = data.vysledky || [];
  let race = $("preteky").value || remembered("preteky");
  if (!races.some(r => r.kod === race)) {
    const withResults = races.find(r => rows.some(v => v.kolmary === r.kod));
    race = withResults ? withResults.kod : (races[0] ? races[0].kod : "");
  }
  fill($("preteky"), races.map(r => [r.kod, r.kod]), race);
  const r = races.find(x => x.kod === race);
  const cats = (r && r.kategorie ? r.kategorie.map(k => k.kod) : []);
  for (const v of rows) if (v.kolmary === race && v.kategoria && !cats.includes(v.kategoria)) cats.push(v.kategoria);
  const names = new Map((r && r.kategorie ? r.kategorie : []).map(k => [k.kod, k.nazov]));
  const cat = $("kategoria").value || remembered("kategoria");
  fill($("kategoria"), [["", "Všetky"]].concat(cats.map(c => [c, names.get(c) ? c + " – " + names.get(c) : c])), cat);
}
function table(rows, byCategory) {
  const t = el("table"), head = el("tr");
  for (const [text, cls] of [["Por.", "por"], ["Št.č.", "stc"], ["Meno a klub", ""], ["Kat.", "kat"], ["Čas", "cas"]]) head.appendChild(el("th", text, cls));
  t.appendChild(el("thead")).appendChild(head);
  const body = t.appendChild(el("tbody"));
  for (const v of rows) {
    const tr = el("tr", null, v.stav ? "mimo" : "");
    const key = v.kolmary + "/" + v.stc + "/" + v.cas;
    if (!firstDraw && !seen.has(key)) tr.classList.add("nove");
    seen.add(key);
    const place = byCategory ? v.porKat : v.porCel;
    tr.appendChild(el("td", place ? place + "." : "", "por"));
    tr.appendChild(el("td", v.stc === null ? "" : v.stc, "stc"));
    const who = el("td", (v.priezvisko + " " + v.meno).trim());
    if (v.klub) who.appendChild(el("span", v.klub, "klub"));
    tr.appendChild(who);
    tr.appendChild(el("td", v.kategoria, "kat"));
    tr.appendChild(el("td", v.cas, "cas"));
    body.appendChild(tr);
  }
  return t;
}
function draw() {
  if (!data) return;
  const race = $("preteky").value, cat = $("kategoria").value;
  remember("preteky", race); remember("kategoria", cat);
  const r = (data.preteky || []).find(x => x.kod === race);
  $("nazov").textContent = r && r.nazov ? r.nazov : "Výsledky naživo";
  const rows = (data.vysledky || []).filter(v => v.kolmary === race && (!cat || v.kategoria === cat));
  const out = $("vysledky");
  out.replaceChildren();
  if (!rows.length) {
    out.appendChild(el("p", "Zatiaľ bez výsledkov.", "prazdne"));
  } else if (cat) {
    out.appendChild(table(rows, true));
  } else {
    for (const [sex, title] of [["M", "Muži"], ["F", "Ženy"], ["", "Ostatní"]]) {
      const part = rows.filter(v => sex ? v.pohlavie === sex : v.pohlavie !== "M" && v.pohlavie !== "F");
      if (!part.length) continue;
      out.appendChild(el("h2", title));
      out.appendChild(table(part, false));
    }
  }
  firstDraw = false;
}
async function load() {
  if (loading) { again = true; return; }
  loading = true;
  try {
    const reply = await fetch("results.json", { cache: "no-store" });
    if (!reply.ok) throw new Error(reply.status);
    data = await reply.json();
    pickers();
    draw();
    status("Naživo · " + new Date().toLocaleTimeString("sk-SK"), false);
  } catch (e) {
    status("Výsledky sa nepodarilo načítať", true);
  } finally {
    loading = false;
    if (again) { again = false; load(); }
  }
}
function follow() {
  const events = new EventSource("events");
  events.onmessage = e => { if (!data || Number(e.data) !== data.verzia) load(); };
  events.onerror = () => {
    status("Spojenie prerušené, pripájam znova…", true);
    if (events.readyState === EventSource.CLOSED) setTimeout(follow, 2000);
  };
}
$("preteky").addEventListener("change", () => { remember("kategoria", ""); $("kategoria").value = ""; pickers(); draw(); });
$("kategoria").addEventListener("change", draw);
load();
follow();
</script>
</body>
</html>
)page");
    // The static array is built on the first call, and the copy returned shares its bytes, so
    // serving the page again does not duplicate the text. respond() takes Content-Length from
    // size(), which counts bytes rather than characters, so accented letters need no special care.
    // The same text goes to each reader: anything that depends on the race or the results has to
    // come through results.json, not be written into this string.
    return page;
}
