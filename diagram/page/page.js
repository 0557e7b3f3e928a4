/* The page of a traced-grid trace: the trace on one side, the objects after the current line
   drawn on the other, the line's sentence above the picture.

   What the page promises (the browser tests rely on it; keep it exactly):
   - <ol id="trace" role="listbox"> holds <li data-line="N" role="option"> for the lines in view,
     each showing the number and the text; the current one has aria-current="step"; a click on an
     li goes to that line; with the list focused, Up and Down step.
   - #goto (a line number; Enter goes there) and #search (text; Enter goes to the next line that
     holds it, anywhere in the trace; #search-next and #search-back likewise), #found says what
     the search found.
   - #state holds the state after the current line in words, the picture's label.
   - For a recorded run, #source shows the driver's file (.source-file[data-role="driver"]) and
     the member's (data-role="member"), one <li data-file="F" data-line="K"> a line; the line
     behind the current trace line has aria-current="location"; a click on a line that wrote
     trace lines goes to the first of them.
   - Buttons #first, #back, #forward, #last, with aria-labels "First line", "Previous line",
     "Next line", "Last line", and visible text.
   - <input type="range" id="step" min="1" max="M" aria-label="Line"> over the whole trace.
   - <p id="sentence" aria-live="polite"> holds the current line's sentence, exactly as
     --explain writes it (the text after the four spaces).
   - <svg id="picture"> inline; each drawn object is a <g> of class "object" with data-kind
     "grid" | "row" | "block" | "stop", data-address (its address in the trace's hex, "" while the
     trace has not shown it), data-state "alive" | "destroyed" | "held" | "given back", and
     data-id "grid-N", "row-N", "block-N" by the model's number (the stop: "stop-0", with the
     address of the refused access and data-state "alive"), and data-assumed "yes" when something
     the picture shows of it is one reading of several that the trace leaves open ("no"
     otherwise), as --json's "assumed" says, with a <title> saying what. A run drawn by its
     ends has a <g class="elided"> for each gap, with the count (data-count) and the data-ids of
     the first and the last left out (data-from, data-to), drawn where they would be. The <g> of
     an object that the current line changed has the class "changed"; of one it only shows for
     the first time (an address, a value read), "first-shown". A block's cells are
     <g class="element" data-element="E"> with the value shown, "?" while none is known. A
     grid's row array is a <g class="row-array"> with data-grid N, data-address as --json's
     "row_array" and data-state "held" | "given back".
   - location.hash is "#N" at step N and follows every step; the page opened at #N shows step N;
     opened without one (or with one that names no line) it shows line 1, or the line the page
     was made for (--at).
   - document.body.dataset.ready is "yes" once the first step is drawn.
   - No console errors, no requests: everything is in the page.

   The data (the element #trace-data, JSON) is the trace's model: its grids, rows and blocks with
   the lines that made and ended them and from which each thing the trace leaves open of them
   holds, the values seen, the stop, every line's text and every line's sentence as a code. The sentences' wording is the tool's own table of templates; this
   script only fills in their slots, the way the tool does for --explain. */
(function () {
  "use strict";

  const dataElement = document.getElementById("trace-data");
  const D = JSON.parse(dataElement.textContent);
  dataElement.remove();  // its text is read: the document need not keep it
  const M = D.lines;

  // ---------------------------------------------------------------------------------------------
  // The model.

  const some = (kind, index) => (kind >= 0 ? { kind: kind, index: index } : null);
  const grids = D.grids.map((g, i) => ({
    i: i, address: g[0], rowCount: g[1], firstRow: g[2], rowSize: g[3], firstRowIndex: g[4],
    made: g[5], destroyed: g[6], arrayGone: g[7], assumed: g[8], unfinished: g[9] === 1,
    reuses: some(g[10], g[11]), arrayReuses: some(g[12], g[13]), shown: g[14], arrayShown: g[15]
  }));
  const rows = D.rows.map((r, i) => ({
    i: i, address: r[0], grid: r[1], index: r[2], made: r[3], destroyed: r[4],
    assumed: r[5], reuses: some(r[6], r[7]), shown: r[8], blocks: r[9]
  }));
  const blocks = D.blocks.map((b, i) => ({
    i: i, row: b[0], address: b[1], shown: b[2], length: b[3], made: b[4], released: b[5],
    assumed: b[6], reuses: some(b[7], b[8]), seen: b[9], byElement: null,
    entries: null
  }));
  const own = D.own;
  const stop = D.stop && {
    inGrid: D.stop[0] === 1, object: D.stop[1], address: D.stop[2], index: D.stop[3],
    length: D.stop[4], line: D.stop[5], stopLine: D.stop[6]
  };
  const KIND = { GRID: 0, ROW_ARRAY: 1, ROW: 2, BLOCK: 3 };

  // Whether a line (0: never) has come by `n`.
  const by = (line, n) => line > 0 && line <= n;

  // What the trace leaves open of an object by `n`: the model's list of [line, reason] pairs,
  // each holding from its line on, in the words of D.assumedWords for the object's kind.
  function assumedAt(kind, list, n) {
    const words = [];
    for (let k = 0; k + 1 < list.length; k += 2) {
      if (by(list[k], n)) {
        words.push("assumed: the trace does not say " +
          D.assumedWords[kind][list[k + 1]].replace("{}", "line " + list[k]));
      }
    }
    return words;
  }

  // How many of `count` items, made in order, are made by `n`.
  function madeBy(count, madeOf, n) {
    let low = 0;
    let high = count;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (madeOf(mid) <= n) low = mid + 1; else high = mid;
    }
    return low;
  }
  const gridsMade = (n) => madeBy(grids.length, (i) => grids[i].made, n);
  // A grid's part of the picture is there from its first row on: the rows of its array are made
  // before the grid's own lines.
  const sectionMade = (g) => (g.rowCount > 0 ? rows[g.firstRowIndex].made : g.made);
  const sectionsMade = (n) => madeBy(grids.length, (i) => sectionMade(grids[i]), n);
  const ownMade = (n) => madeBy(own.length, (i) => rows[own[i]].made, n);
  const gridRowsMade = (g, n) =>
    madeBy(g.rowCount, (j) => rows[g.firstRowIndex + j].made, n);
  const rowBlocksMade = (r, n) => madeBy(r.blocks.length, (j) => blocks[r.blocks[j]].made, n);
  const blockAt = (r, n) => r.blocks[Math.max(0, rowBlocksMade(r, n) - 1)];
  const lengthAt = (r, n) => blocks[blockAt(r, n)].length;
  const addressShown = (b, n) => b.address !== "" && by(b.shown, n);

  // What is known of a block's elements, line by line: [line, element, value, how], how being
  // SHOWN (the trace shows a value read back), STORED (the trace shows a store) or HELD (a recorder
  // saw the value in memory). Sorted by line; at one line the recorder's word comes last, as it
  // is what memory held.
  const SHOWN = 0;
  const STORED = 1;
  const HELD = 2;
  function entriesOf(b) {
    if (!b.entries) {
      const list = [];
      // The data says how each value is known in these same three codes.
      for (let i = 0; i < b.seen.length; i += 4) {
        list.push([b.seen[i], b.seen[i + 1], b.seen[i + 2], b.seen[i + 3]]);
      }
      list.sort((x, y) => x[0] - y[0] || x[3] - y[3]);
      b.entries = list;
    }
    return b.entries;
  }
  // The same, by element: lines and values in order.
  function byElement(b) {
    if (!b.byElement) {
      b.byElement = new Map();
      for (const [line, element, value] of entriesOf(b)) {
        let list = b.byElement.get(element);
        if (!list) {
          list = { lines: [], values: [] };
          b.byElement.set(element, list);
        }
        list.lines.push(line);
        list.values.push(value);
      }
    }
    return b.byElement;
  }
  // The last value known of element `e` of block `b` by line `n`, or undefined.
  function valueAt(b, e, n) {
    const list = byElement(b).get(e);
    if (!list) return undefined;
    const count = madeBy(list.lines.length, (i) => list.lines[i], n);
    return count > 0 ? list.values[count - 1] : undefined;
  }
  // What line `n` does to the values of block `b`: `stored` when it changes memory (a store, or
  // a value other than the one known before), `shown` when it only shows a value not known before.
  function valueNews(b, n) {
    const list = entriesOf(b);
    const news = { stored: false, shown: false };
    for (let i = madeBy(list.length, (k) => list[k][0], n - 1); i < list.length && list[i][0] === n; ++i) {
      const before = valueAt(b, list[i][1], n - 1);
      if (list[i][3] === STORED || (before !== undefined && before !== list[i][2])) {
        news.stored = true;
      } else if (before === undefined) {
        news.shown = true;
      }
    }
    return news;
  }

  // ---------------------------------------------------------------------------------------------
  // The lines and their sentences.

  function lineStarts(text) {
    const starts = new Float64Array(M + 1);
    let at = 0;
    for (let i = 0; i < M; ++i) {
      starts[i] = at;
      const end = text.indexOf("\n", at);
      at = end < 0 ? text.length + 1 : end + 1;
    }
    starts[M] = Math.max(at, text.length + 1);
    return starts;
  }
  const textStarts = lineStarts(D.text);
  const codeStarts = lineStarts(D.codes);
  const lineText = (n) => D.text.substring(textStarts[n - 1], textStarts[n] - 1);
  const lineCode = (n) => D.codes.substring(codeStarts[n - 1], codeStarts[n] - 1);

  const templates = D.templates.map((t) => ({ pieces: t[0].split("{}"), slots: t[1] }));
  const SILENT = "XYZS";
  const ELEMENT = "eEWV";

  // Fills in a code's slots, as the tool does: returns the words, and adds the objects the words
  // name to `refs`.
  function fill(tokens, at, refs, depth) {
    if (depth > 16 || at.i >= tokens.length) throw new Error("a sentence code that ends too soon");
    const t = templates[Number(tokens[at.i++])];
    if (!t) throw new Error("a sentence code with no such template");
    const first = refs.length;
    let text = "";
    let hole = 0;
    let block = -1;
    for (const slot of t.slots) {
      if (SILENT.indexOf(slot) < 0) text += t.pieces[hole++];
      if (slot === "p") {
        text += fill(tokens, at, refs, depth + 1);
        continue;
      }
      const token = tokens[at.i++];
      const n = Number(token);
      switch (slot) {
        case "g": case "G": text += D.gridNames[n]; break;
        case "r": case "R": text += D.rowNames[n]; break;
        case "h": case "H": text += rows[n].address; break;
        case "b": case "B": text += blocks[n].address; break;
        case "a": case "A": text += grids[n].firstRow; break;
        case "w": case "e": case "E": case "W": case "V": text += token; break;
        default: break;
      }
      if (slot === "b" || slot === "B" || slot === "X") {
        if (block < 0) block = n;
        refs.lastBlock = n;
      }
      if (slot !== "w") refs.push({ slot: slot, index: n, block: -1 });
    }
    text += t.pieces[hole];
    for (let i = first; i < refs.length; ++i) {
      if (ELEMENT.indexOf(refs[i].slot) >= 0) refs[i].block = block >= 0 ? block : refs.lastBlock;
    }
    return text;
  }

  function sentence(n, refs) {
    const tokens = lineCode(n).split(" ");
    const at = { i: 0 };
    refs.lastBlock = -1;
    const text = fill(tokens, at, refs, 0);
    return text.length > 0 && text[0] >= "a" && text[0] <= "z"
      ? text[0].toUpperCase() + text.substring(1) : text;
  }

  // ---------------------------------------------------------------------------------------------
  // The layout: made once, from the whole trace, so that nothing moves from step to step. A run
  // of more than kMostWhole objects is drawn by its ends once more than kFirstSteps of them are
  // made: the first four, a mark for those left out, the last four, and between them a place for
  // the newest and for the one the current line is about. A row's blocks have two such places,
  // taken by the parity of the block's number: a re-size gives one back and makes the next, and
  // the one given back must not move. Until then each is drawn at a place of its own.

  // The first kFirstSteps are drawn one by one; the last four of a longer run are beyond them.
  const kFirstSteps = 8;
  const kEnds = 4;
  const kMostWhole = kFirstSteps + kEnds - 1;

  // Places for the members of a run, along one direction. A run drawn by its ends has a place
  // for one of its middle members between two marks, one for those before it and one for those
  // after, so that what the marks stand for stays in order. A row's blocks (`keepNinth`) have
  // two middle places and one mark before them: see drawn().
  function runLayout(n, size, gap, markerSize, keepNinth) {
    const run = { n: n, elide: n > kMostWhole, off: [], total: 0, keepNinth: keepNinth };
    let at = 0;
    for (let i = 0; i < (run.elide ? kFirstSteps : n); ++i) {
      run.off.push(at);
      at += size(i) + gap;
    }
    if (!run.elide) {
      run.total = n > 0 ? at - gap : 0;
      return run;
    }
    let widest = 0;
    for (let m = kEnds; m < n - kEnds; ++m) widest = Math.max(widest, size(m));
    run.places = keepNinth ? 2 : 1;
    let last;
    if (keepNinth) {
      // The last of the first kFirstSteps keeps its place as a focus: the block a row gives back
      // as the next is made is the one before it, and it must not move.
      const ninth = kFirstSteps - 1;
      const need = markerSize + gap + widest + gap;
      if (run.off[ninth] < run.off[kEnds] + need) run.off[ninth] = run.off[kEnds] + need;
      run.focus = [run.off[ninth] - gap - widest, run.off[ninth]];
      run.marker = [run.off[kEnds], run.focus[0] - gap - run.off[kEnds]];
      last = run.focus[1] + widest + gap;
    } else {
      run.marker = [run.off[kEnds], markerSize];
      run.focus = [run.off[kEnds] + markerSize + gap, run.off[kEnds] + markerSize + gap];
      run.after = [run.focus[0] + widest + gap, markerSize];
      last = run.after[0] + markerSize + gap;
    }
    run.last = [];
    for (let j = 0; j < kEnds; ++j) {
      run.last.push(last);
      last += size(n - kEnds + j) + gap;
    }
    run.total = Math.max(run.off[kFirstSteps - 1] + size(kFirstSteps - 1), last - gap);
    return run;
  }

  // The members of a run drawn when `made` of them are made (and `before` were at the step
  // before), with the focus wanted: [{m, at}], and the marks of those left out, each with the
  // first and the last member it stands for.
  function drawn(run, made, before, focus) {
    const list = [];
    if (!run.elide || made <= kFirstSteps) {
      for (let m = 0; m < made; ++m) list.push({ m: m, at: run.off[m] });
      return { list: list, markers: [] };
    }
    for (let m = 0; m < kEnds; ++m) list.push({ m: m, at: run.off[m] });
    for (let j = 0; j < kEnds; ++j) {
      const m = run.n - kEnds + j;
      if (m < made) list.push({ m: m, at: run.last[j] });
    }
    const middle = (m) => m >= kEnds && m < run.n - kEnds && m < made;
    const place = (m) => m % run.places;
    const taken = [false, false];
    const shown = [];
    const newest = made - 1;
    if (middle(newest)) {
      list.push({ m: newest, at: run.focus[place(newest)] });
      shown.push(newest);
      taken[place(newest)] = true;
    }
    for (const m of focus) {
      if (!middle(m) || m === newest || taken[place(m)]) continue;
      if (before <= kFirstSteps && m < kFirstSteps && run.focus[place(m)] !== run.off[m]) continue;
      list.push({ m: m, at: run.focus[place(m)] });
      shown.push(m);
      taken[place(m)] = true;
    }
    const end = Math.min(made, run.n - kEnds);
    const markers = [];
    const mark = (from, to, slot) => {
      if (to >= from) markers.push({ from: from, to: to, count: to - from + 1, at: slot[0], size: slot[1] });
    };
    if (run.keepNinth) {
      // One mark, before the middle places: the blocks it stands for are all but those shown.
      const count = end - kEnds - shown.length;
      if (count > 0) markers.push({ from: -1, to: -1, count: count, at: run.marker[0], size: run.marker[1] });
    } else if (shown.length === 0) {
      mark(kEnds, end - 1, run.marker);
    } else {
      mark(kEnds, shown[0] - 1, run.marker);
      mark(shown[0] + 1, end - 1, run.after);
    }
    return { list: list, markers: markers };
  }

  // Text is measured as the browser draws it, so that wrapped words fit their box.
  const measure = document.createElement("canvas").getContext("2d");
  const styleOf = getComputedStyle(document.documentElement);
  const FONT = {
    sans: "12px " + styleOf.getPropertyValue("--sans"),
    bold: "bold 12px " + styleOf.getPropertyValue("--sans"),
    mono: "12px " + styleOf.getPropertyValue("--mono")
  };
  function widthOf(words, font) {
    measure.font = font;
    return measure.measureText(words).width;
  }

  // Sizes, in the picture's units (CSS pixels: the picture is drawn at its own size, and
  // scrolls in its box when it is wider or taller than the box).
  const PAD = 12;
  const XA = 14;
  const WA = 212;
  const XB = 258;
  const WB = 214;
  const XC = 510;
  const GRIDBOX = 80;
  const ROWBOX = 64;
  const BLOCKBOX = 80;
  const STATUS = 15;  // a status line's height
  const STATUS_LINES = 3;
  const LANE = 8 + BLOCKBOX + 6 + STATUS * STATUS_LINES + 22;
  const CELL = 62;
  const CELLH = 50;
  const GAP_BLOCKS = 24;
  const GAP_SECTIONS = 18;
  const STOPW = 150;
  const MARK_LANE = 44;
  const MARK_BLOCK = 130;
  const HEAD_LINE = 15;

  // Cells drawn in a block: all, or the ends, a mark and a place for the element in question.
  const cellsShown = (length) => (length <= 10 ? length : 10);
  const blockWidth = (b) => (b.length === 0 ? 204 : Math.max(256, 12 + cellsShown(b.length) * CELL + 8));

  // Where the stop is drawn: beside the block of a row, or in a lane of its own in a grid.
  const stopBlock = stop && !stop.inGrid ? blockAt(rows[stop.object], stop.line) : -1;
  const stopBefore = stop && stop.index < 0;
  const blockLead = (i) => (i === stopBlock && stopBefore ? STOPW + 10 : 0);
  const blockSpan = (i) => blockWidth(blocks[i]) + (i === stopBlock ? STOPW + 10 : 0);

  // The lines a row array's label takes: where it is, how far apart its rows are, whether it is
  // given back, and (two lines) what was at its address before.
  const headLines = (g) => 3 + (g.arrayReuses ? 2 : 0);
  const headOf = (g) => 10 + HEAD_LINE * headLines(g) + 6;

  const lanes = rows.map((r) =>
    runLayout(r.blocks.length, (j) => blockSpan(r.blocks[j]), GAP_BLOCKS, MARK_BLOCK, true));
  const gridRuns = grids.map((g) => runLayout(g.rowCount, () => LANE, 0, MARK_LANE, false));
  const stopLanes = (g) => (stop && stop.inGrid && stop.object === g.i ? 1 : 0);
  const sectionHeight = (g) =>
    Math.max(headOf(g) + (gridRuns[g.i].total + stopLanes(g) * LANE),
      4 + GRIDBOX + 6 + STATUS * STATUS_LINES + 8) + 8;
  const gridsRun = runLayout(grids.length, (i) => sectionHeight(grids[i]), GAP_SECTIONS, MARK_LANE, false);
  const ownRun = runLayout(own.length, () => LANE, 0, MARK_LANE, false);
  const OWN_HEAD = 30;
  const ownTop = PAD + gridsRun.total + (grids.length > 0 ? GAP_SECTIONS : 0);
  const height = Math.ceil(ownTop + (own.length > 0 ? OWN_HEAD + ownRun.total : 0) + PAD);
  let widest = XB + WB + 8;
  for (const lane of lanes) widest = Math.max(widest, XC + lane.total);
  const width = Math.ceil(widest + PAD);

  // ---------------------------------------------------------------------------------------------
  // One step's picture.

  const picture = document.getElementById("picture");
  picture.setAttribute("viewBox", "0 0 " + width + " " + height);
  picture.setAttribute("width", String(width));
  picture.setAttribute("height", String(height));

  // The picture keeps its own size, so that its words keep theirs; a picture larger than its box
  // scrolls within the box, and each step brings what its line acts on into view there.
  const pictureBox = document.getElementById("picturebox");
  function showActedOn() {
    // The most telling of what the line acts on: what it changed, else what it shows, else what it
    // uses; of those, the last drawn (a block rather than its row, a row rather than its grid).
    let target = null;
    for (const mark of ["changed", "first-shown", "touched"]) {
      const all = picture.querySelectorAll("g.object." + mark);
      if (all.length > 0) {
        target = all[all.length - 1];
        break;
      }
    }
    if (!target) return;
    const seen = pictureBox.getBoundingClientRect();
    const place = target.getBoundingClientRect();
    const margin = 12;
    // As little as brings it wholly in, or its start when it is larger than the box.
    const nearest = (start, end, from, to) => {
      if (start < from) return start - from - margin;
      if (end > to) return Math.min(end - to + margin, start - from - margin);
      return 0;
    };
    pictureBox.scrollLeft += nearest(place.left, place.right, seen.left, seen.right);
    pictureBox.scrollTop += nearest(place.top, place.bottom, seen.top, seen.bottom);
  }

  const esc = (s) => String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/"/g, "&quot;");
  const ELLIPSIS = "\u2026";

  function text(x, y, words, cls, extra) {
    return "<text x=\"" + x + "\" y=\"" + y + "\"" + (cls ? " class=\"" + cls + "\"" : "") +
      (extra || "") + ">" + esc(words) + "</text>";
  }
  function rect(x, y, w, h, cls) {
    return "<rect x=\"" + x + "\" y=\"" + y + "\" width=\"" + w + "\" height=\"" + h +
      "\" class=\"" + cls + "\"/>";
  }
  // An object of the picture; what the trace leaves open of it (`assumed`, in words) is marked,
  // and said in full in its title.
  function group(kind, id, address, state, classes, inner, assumed) {
    const open = assumed && assumed.length > 0;
    return "<g class=\"object" + classes + "\" data-kind=\"" + kind + "\" data-id=\"" + id +
      "\" data-address=\"" + esc(address) + "\" data-state=\"" + state +
      "\" data-assumed=\"" + (open ? "yes" : "no") + "\">" +
      (open ? "<title>" + esc(assumed.join("; ")) + "</title>" : "") + inner + "</g>";
  }
  // The mark in an object's status: since when something of it is assumed.
  const assumedWord = (list, n) =>
    (list.length > 0 && by(list[0], n) ? "assumed since line " + list[0] : "");
  // A mark for the members of a run left out; `ids` names them for the reader of the markup.
  function marker(x, y, mark, what, ids) {
    const range = ids ? " data-from=\"" + ids(mark.from) + "\" data-to=\"" + ids(mark.to) + "\"" : "";
    return "<g class=\"elided\" data-count=\"" + mark.count + "\"" + range + ">" +
      text(x, y, ELLIPSIS + " " + mark.count + " more " + what(mark), "status") + "</g>";
  }
  const marks = (changed, shown, used) =>
    (changed ? " changed" : shown ? " first-shown" : used ? " touched" : "");
  const boxClass = (gone, changed, shown, used) =>
    "box" + (gone ? " gone" : "") +
    (changed ? " changed-mark" : shown ? " shown-mark" : used ? " used-mark" : "");
  const markWord = (changed, shown, used) =>
    (changed ? "changed" : shown ? "first shown" : used ? "used" : "");
  const joinWords = (words) => words.filter((w) => w).join(" \u00B7 ");
  const earlierWords = (earlier) => {
    if (!earlier) return "";
    const what = ["a grid", "a row array", "a row", "a block"][earlier.kind];
    const list = [grids, grids, rows, blocks][earlier.kind];
    const item = list[earlier.index];
    const line = earlier.kind === KIND.ROW_ARRAY ? item.arrayGone
      : earlier.kind === KIND.BLOCK ? item.released : item.destroyed;
    return "same address as " + what + " gone at line " + line;
  };

  // Words wrapped to `room` pixels, a line each, none cut.
  function wrap(words, room, font) {
    const lines = [];
    let line = "";
    for (const word of words.split(" ")) {
      const longer = line ? line + " " + word : word;
      if (line && widthOf(longer, font) > room) {
        lines.push(line);
        line = word;
      } else {
        line = longer;
      }
    }
    if (line) lines.push(line);
    return lines;
  }
  // A status under a box, wrapped to the box's width.
  function wrapStatus(x, y, words, room) {
    return wrap(words, room - 4, FONT.sans)
      .map((l, k) => text(x, y + STATUS * k, l, "status")).join("");
  }

  // What the current line names, for the marks and for what the runs bring into view.
  function named(refs) {
    const t = {
      grids: new Set(), rows: new Set(), blocks: new Set(), stop: false, elements: new Map(),
      focusGrids: [], focusRows: [], focusBlocks: [], focusElements: new Map()
    };
    const addBlock = (b) => {
      t.focusBlocks.push(b);
      t.focusRows.push(blocks[b].row);
      if (rows[blocks[b].row].grid >= 0) t.focusGrids.push(rows[blocks[b].row].grid);
    };
    const addRow = (r) => {
      t.focusRows.push(r);
      if (rows[r].grid >= 0) t.focusGrids.push(rows[r].grid);
    };
    for (const ref of refs) {
      switch (ref.slot) {
        case "G": case "Z": t.grids.add(ref.index); t.focusGrids.push(ref.index); break;
        case "g": case "a": case "A": t.focusGrids.push(ref.index); break;
        case "R": case "H": case "Y": t.rows.add(ref.index); addRow(ref.index); break;
        case "r": case "h": addRow(ref.index); break;
        case "B": case "X": t.blocks.add(ref.index); addBlock(ref.index); break;
        case "b": addBlock(ref.index); break;
        case "S": t.stop = true; break;
        default:
          if (ref.block >= 0) {
            if (ref.slot !== "e") t.elements.set(ref.block, { element: ref.index, slot: ref.slot });
            if (!t.focusElements.has(ref.block)) t.focusElements.set(ref.block, ref.index);
          }
      }
    }
    return t;
  }

  function drawPicture(n, t) {
    const under = [];
    const over = [];
    if (stop && by(stop.line, n)) {
      // The stop stays in view while it is there: its row, block or grid come first in the runs.
      if (stop.inGrid) {
        t.focusGrids.unshift(stop.object);
      } else {
        t.focusBlocks.unshift(stopBlock);
        t.focusRows.unshift(stop.object);
        if (rows[stop.object].grid >= 0) t.focusGrids.unshift(rows[stop.object].grid);
      }
    }
    const focusOf = (list, members) => list.map(members).filter((m) => m >= 0);

    // The grids, each with its row array and its rows.
    const gridsNow = drawn(gridsRun, sectionsMade(n), sectionsMade(n - 1),
      focusOf(t.focusGrids, (g) => g));
    for (const item of gridsNow.list) {
      drawGridSection(grids[item.m], PAD + item.at, n, t, under, over, focusOf);
    }
    for (const mark of gridsNow.markers) {
      over.push(marker(XA, PAD + mark.at + 26, mark, () => "grids", (m) => "grid-" + m));
    }

    // The rows on their own.
    if (own.length > 0 && ownMade(n) > 0) {
      over.push(text(XA, ownTop + 20, "rows on their own", "heading"));
      const position = new Map(own.map((r, i) => [r, i]));
      const ownNow = drawn(ownRun, ownMade(n), ownMade(n - 1),
        focusOf(t.focusRows, (r) => (position.has(r) ? position.get(r) : -1)));
      for (const item of ownNow.list) {
        drawRow(rows[own[item.m]], ownTop + OWN_HEAD + item.at, n, t, under, over, focusOf);
      }
      for (const mark of ownNow.markers) {
        over.push(marker(XB, ownTop + OWN_HEAD + mark.at + 26, mark, () => "rows on their own",
          (m) => "row-" + own[m]));
      }
    }
    picture.innerHTML = "<defs><marker id=\"head\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\"" +
      " markerWidth=\"8\" markerHeight=\"8\" orient=\"auto-start-reverse\"><path class=\"head\"" +
      " d=\"M0 0 L10 5 L0 10 Z\"/></marker></defs>" + under.join("") + over.join("");
  }

  function arrow(points) {
    return "<path class=\"pointer\" marker-end=\"url(#head)\" d=\"M" +
      points.map((p) => p[0] + " " + p[1]).join(" L") + "\"/>";
  }

  function drawGridSection(g, top, n, t, under, over, focusOf) {
    const run = gridRuns[g.i];
    const made = gridRowsMade(g, n);
    const head = headOf(g);
    const lead = stop && stop.inGrid && stop.object === g.i && stopBefore ? LANE : 0;
    const rowsTop = top + head + lead;
    const frameHeight = head + run.total + stopLanes(g) * LANE;
    if ((made > 0 || g.rowCount === 0) && (g.rowCount > 0 || by(g.made, n))) {
      // The row array: there as soon as its first row is made (or with the grid, when empty).
      const gone = by(g.arrayGone, n);
      const known = by(g.arrayShown, n);
      const gridKnown = by(g.shown, n);  // its object line, which shows the rows' stride
      const changed = g.arrayGone === n;
      // While the grid is being made, that takes the line its rows' stride takes later.
      const label = [known ? "row array at " + g.firstRow : "row array, address not shown yet",
        !by(g.made, n) ? "of a grid being made"
          : g.rowCount >= 2 && gridKnown ? "rows " + g.rowSize + " bytes apart" : ""]
        .filter((w) => w)
        .concat(wrap(joinWords([gone ? "given back at line " + g.arrayGone : "",
          changed ? "changed" : "", known && g.arrayReuses ? earlierWords(g.arrayReuses) : ""]),
        WB - 4, FONT.sans));
      over.push("<g class=\"row-array\" data-grid=\"" + g.i + "\" data-state=\"" +
        (gone ? "given back" : "held") +
        "\" data-address=\"" + (known ? esc(g.firstRow) : "") + "\">" +
        rect(XB - 8, top + 2, WB + 16, Math.max(frameHeight - 4, head), "frame" + (gone ? " gone" : "")) +
        label.map((l, k) => text(XB, top + 20 + HEAD_LINE * k, l, "status" + (gone ? " gone" : "")))
          .join("") + "</g>");
    }
    if (by(g.made, n)) {
      const gone = by(g.destroyed, n);
      const known = by(g.shown, n);
      const changed = g.made === n || g.shown === n || g.destroyed === n || g.arrayGone === n;
      const used = t.grids.has(g.i);
      const status = joinWords([markWord(changed, false, used),
        gone ? "destroyed at line " + g.destroyed : "", assumedWord(g.assumed, n),
        g.unfinished ? "never finished" : "",
        known && g.reuses ? earlierWords(g.reuses) : ""]);
      const y = top + 4;
      const faded = gone ? " gone" : "";
      over.push(group("grid", "grid-" + g.i, known ? g.address : "", gone ? "destroyed" : "alive",
        marks(changed, false, used),
        rect(XA, y, WA, GRIDBOX, boxClass(gone, changed, false, used)) +
        text(XA + 8, y + 18, "grid (Array2D)", "heading" + faded) +
        text(XA + 8, y + 36, known ? g.address : "address not shown yet", "mono" + faded) +
        text(XA + 8, y + 54, "len2  " + g.rowCount, "mono" + faded) +
        text(XA + 8, y + 71, "arr2  " + (gone ? "(gone)" : "\u2192 row array"), "mono" + faded) +
        wrapStatus(XA, y + GRIDBOX + 16, status, WA), assumedAt(KIND.GRID, g.assumed, n)));
      if (!gone && known) {
        under.push(arrow([[XA + WA, y + 66], [XB - 18, y + 66], [XB - 18, top + 16], [XB - 9, top + 16]]));
      }
    }
    const rowsNow = drawn(run, made, gridRowsMade(g, n - 1),
      focusOf(t.focusRows, (r) => (rows[r].grid === g.i ? rows[r].index : -1)));
    for (const item of rowsNow.list) {
      drawRow(rows[g.firstRowIndex + item.m], rowsTop + item.at, n, t, under, over, focusOf);
    }
    for (const mark of rowsNow.markers) {
      over.push(marker(XB, rowsTop + mark.at + 26, mark,
        (m) => (m.count === 1 ? "row (" + m.from + ")" : "rows (" + m.from + " to " + m.to + ")"),
        (m) => "row-" + (g.firstRowIndex + m)));
    }
    if (stop && stop.inGrid && stop.object === g.i && by(stop.line, n)) {
      const y = (stopBefore ? top + head : rowsTop + run.total) + 8;
      over.push(drawStop(XB, y, WB, "row [" + stop.index + "]", n, t));
    }
  }

  function drawStop(x, y, w, what, n, t) {
    const changed = stop.line === n || stop.stopLine === n || t.stop;
    return group("stop", "stop-0", stop.address, "alive", changed ? " changed" : "",
      rect(x, y, w, ROWBOX, "box stop-mark") +
      text(x + 8, y + 18, what + " out of range", "stop") +
      text(x + 8, y + 36, stop.address, "mono") +
      text(x + 8, y + 54, stop.index < 0 ? "before the start" : "past the end", "small"));
  }

  function drawRow(r, top, n, t, under, over, focusOf) {
    const y = top + 8;
    const gone = by(r.destroyed, n);
    const known = by(r.shown, n);
    const changed = r.made === n || r.shown === n || r.destroyed === n ||
      (r.made < n && lengthAt(r, n) !== lengthAt(r, n - 1));
    const used = t.rows.has(r.i);
    const length = lengthAt(r, n);
    const title = r.grid >= 0 ? "row " + r.index + " (Array1D)" : "row on its own (Array1D)";
    const status = joinWords([markWord(changed, false, used),
      gone ? "destroyed at line " + r.destroyed : "", assumedWord(r.assumed, n),
      known && r.reuses ? earlierWords(r.reuses) : ""]);
    const faded = gone ? " gone" : "";
    over.push(group("row", "row-" + r.i, known ? r.address : "", gone ? "destroyed" : "alive",
      marks(changed, false, used),
      rect(XB, y, WB, ROWBOX, boxClass(gone, changed, false, used)) +
      text(XB + 8, y + 18, title, "heading" + faded) +
      text(XB + 8, y + 36, known ? r.address : "address not shown yet", "mono" + faded) +
      text(XB + 8, y + 54, "len1 " + length + "  arr1 " + (gone ? "(gone)" : "\u2192"), "mono" + faded) +
      wrapStatus(XB, y + ROWBOX + 16, status, WB), assumedAt(KIND.ROW, r.assumed, n)));

    // Its blocks, in the order it held them, the current one last.
    const lane = lanes[r.i];
    const made = rowBlocksMade(r, n);
    const position = new Map(r.blocks.map((b, j) => [b, j]));
    const blocksNow = drawn(lane, made, rowBlocksMade(r, n - 1),
      focusOf(t.focusBlocks, (b) => (position.has(b) ? position.get(b) : -1)));
    const current = blockAt(r, n);
    for (const item of blocksNow.list) {
      const b = blocks[r.blocks[item.m]];
      const x = XC + item.at + blockLead(b.i);
      over.push(drawBlock(b, x, y, n, t));
      if (b.i === current && !gone) {
        const startX = XB + WB;
        if (item.at === 0 && blockLead(b.i) === 0) {
          under.push(arrow([[startX, y + 50], [x - 1, y + 50]]));
        } else {
          under.push(arrow([[startX, y + 50], [startX + 18, y + 50], [startX + 18, y - 6],
            [x + 24, y - 6], [x + 24, y - 1]]));
        }
      }
      if (b.i === stopBlock && by(stop.line, n)) {
        const sx = stopBefore ? x - STOPW - 10 : x + blockWidth(b) + 10;
        over.push(drawStop(sx, y, STOPW, "[" + stop.index + "]", n, t));
      }
    }
    for (const mark of blocksNow.markers) {
      over.push(marker(XC + mark.at + 4, y + 44, mark, () => "blocks", null));
    }
  }

  function drawBlock(b, x, y, n, t) {
    const gone = by(b.released, n);
    const known = addressShown(b, n);
    const news = valueNews(b, n);
    const changed = b.made === n || b.released === n || news.stored;
    const shown = !changed && ((known && b.shown === n) || news.shown);
    const used = t.blocks.has(b.i) || t.elements.has(b.i);
    const count = b.length === 0 ? "no elements" : b.length === 1 ? "1 element" : b.length + " elements";
    const reuse = known && b.reuses ? earlierWords(b.reuses) : "";
    const w = blockWidth(b);
    const faded = gone ? " gone" : "";
    let inner = rect(x, y, w, BLOCKBOX, boxClass(gone, changed, shown, used)) +
      text(x + 8, y + 16, known ? b.address : "address not shown yet", "mono" + faded) +
      (b.length === 0 ? text(x + 8, y + 36, count, "small" + faded)
        : text(x + w - 8, y + 16, count, "small" + faded, " text-anchor=\"end\""));
    // The elements: the ends of a long block, and the one the line reaches. A block given back
    // keeps the values it last held, greyed with it.
    const reached = gone ? null : t.elements.get(b.i);
    const focus = t.focusElements.has(b.i) ? t.focusElements.get(b.i) : -1;
    const slots = [];
    if (b.length <= 10) {
      for (let e = 0; e < b.length; ++e) slots.push(e);
    } else {
      for (let e = 0; e < kEnds; ++e) slots.push(e);
      slots.push(-1);  // the mark
      slots.push(focus >= kEnds && focus < b.length - kEnds ? focus : -2);
      for (let e = b.length - kEnds; e < b.length; ++e) slots.push(e);
    }
    const start = known ? BigInt("0x" + b.address) : 0n;
    slots.forEach((e, k) => {
      const cx = x + 8 + k * CELL;
      if (e === -1) {
        inner += text(cx + 4, y + 52, ELLIPSIS + (b.length - 2 * kEnds - (slots[k + 1] >= 0 ? 1 : 0)), "small" + faded);
        return;
      }
      if (e === -2) return;
      const value = valueAt(b, e, n);
      const here = reached && reached.element === e;
      // An element's own address, by its last four digits: the block's address says the rest.
      const tail = known ? ELLIPSIS + (start + BigInt(4 * e)).toString(16).slice(-4) : "";
      inner += "<g class=\"element\" data-element=\"" + e + "\">" +
        rect(cx, y + 24, CELL - 6, CELLH, "cell" + faded + (here ? " element-mark" : "")) +
        fitted(cx + 4, y + 38, "[" + e + "]", "small" + faded, FONT.sans) +
        fitted(cx + (CELL - 6) / 2, y + 54, value === undefined ? "?" : String(value),
          "value" + faded, FONT.mono) +
        (tail ? text(cx + (CELL - 6) / 2, y + 69, tail, "tail" + faded) : "") +
        "</g>";
    });
    const elementWords = reached
      ? "[" + reached.element + "] " + (reached.slot === "W" ? "written" : reached.slot === "V" ? "read"
        : "handed out") : "";
    const status = joinWords([markWord(changed, shown, used),
      gone ? "given back at line " + b.released : "", elementWords,
      assumedWord(b.assumed, n), reuse]);
    inner += wrapStatus(x, y + BLOCKBOX + 16, status, w);
    return group("block", "block-" + b.i, known ? b.address : "", gone ? "given back" : "held",
      marks(changed, shown, used), inner, assumedAt(KIND.BLOCK, b.assumed, n));
  }

  // Words in a cell, narrowed (not made smaller) when they are wider than the cell.
  function fitted(x, y, words, cls, font) {
    const room = CELL - 14;
    const squeeze = widthOf(words, font) > room
      ? " textLength=\"" + room + "\" lengthAdjust=\"spacingAndGlyphs\"" : "";
    return text(x, y, words, cls, squeeze);
  }

  // ---------------------------------------------------------------------------------------------
  // The list of lines: only the lines in view are in the document.

  const box = document.getElementById("tracebox");
  const spacer = document.getElementById("spacer");
  const list = document.getElementById("trace");
  const MOST_HEIGHT = 8000000;  // browsers cap an element's height; beyond this the list is scaled
  // A line's height is the style's (--row-height): taller on a small screen, for a finger.
  const rowHeight = () => parseFloat(getComputedStyle(list).getPropertyValue("--row-height")) || 22;
  let ROW = rowHeight();
  let fullHeight = 0;
  let scaled = false;
  let spacerHeight = 0;
  function sizeList() {
    fullHeight = M * ROW;
    scaled = fullHeight > MOST_HEIGHT;
    // One line more than the lines take, so that the last line can always be brought wholly
    // into view, whatever the box's height.
    spacerHeight = scaled ? MOST_HEIGHT : fullHeight + ROW;
    spacer.style.height = spacerHeight + "px";
  }
  sizeList();
  let listFirst = 0;  // the first line in view, from 0
  let expectedTop = -1;
  // The box's height and where it is scrolled to, as last seen. A step only writes to the
  // document, and reads nothing back that would make the browser lay it out there and then.
  let boxHeight = box.clientHeight;
  let scrolledTo = box.scrollTop;

  const inView = () => Math.max(1, Math.floor(boxHeight / ROW));
  const mostFirst = () => Math.max(0, M - inView());
  const room = () => Math.max(1, spacerHeight - boxHeight);
  function firstFromScroll() {
    if (!scaled) return Math.min(mostFirst(), Math.floor(scrolledTo / ROW));
    return Math.min(mostFirst(), Math.round(scrolledTo / room() * mostFirst()));
  }
  function scrollFor(first) {
    if (!scaled) return first * ROW;
    return mostFirst() > 0 ? first / mostFirst() * room() : 0;
  }

  // Addresses share their leading digits (the heap's, the stack's). Where whole lines do not fit
  // the column, those digits are drawn as a faint ellipsis, and the line's text stays whole for
  // copying and for screen readers. The shared digits are found from the model's addresses, a
  // group for each length and first four digits; at least the last four digits stay.
  const prefixes = new Map();
  (function findPrefixes() {
    const all = [];
    for (const g of grids) all.push(g.address, g.firstRow);
    for (const r of rows) all.push(r.address);
    for (const b of blocks) if (b.address) all.push(b.address);
    if (stop) all.push(stop.address);
    for (const a of all) {
      if (a.length < 8) continue;
      const key = a.length + ":" + a.substring(0, 4);
      const known = prefixes.get(key);
      if (known === undefined) {
        prefixes.set(key, a.substring(0, a.length - 4));
        continue;
      }
      let k = 0;
      while (k < known.length && known[k] === a[k]) ++k;
      prefixes.set(key, known.substring(0, k));
    }
  })();
  // Addresses, and runs of spaces that align the columns (two of them stay when squeezed).
  const SQUEEZABLE = /\b[0-9a-f]{8,16}\b| {3,}/g;
  function lineContent(li, words) {
    let at = 0;
    const faint = (cls, hidden) => {
      const span = document.createElement("span");
      span.className = cls;
      span.textContent = hidden;
      li.appendChild(span);
    };
    SQUEEZABLE.lastIndex = 0;
    for (let match = SQUEEZABLE.exec(words); match; match = SQUEEZABLE.exec(words)) {
      if (match[0][0] === " ") {
        li.appendChild(document.createTextNode(words.substring(at, match.index + 2)));
        faint("squeeze", match[0].substring(2));
        at = match.index + match[0].length;
        continue;
      }
      const prefix = prefixes.get(match[0].length + ":" + match[0].substring(0, 4));
      if (!prefix || prefix.length < 4 || !match[0].startsWith(prefix)) continue;
      li.appendChild(document.createTextNode(words.substring(at, match.index)));
      faint("pre", prefix);
      at = match.index + prefix.length;
    }
    li.appendChild(document.createTextNode(words.substring(at)));
  }
  // Whether whole lines fit: the longest line against the column, by the width of a digit (a
  // Hangul word takes two).
  let longest = 0;
  let longestLine = 1;
  for (let n = 1; n <= M; ++n) {
    if (textStarts[n] - textStarts[n - 1] > longest) {
      longest = textStarts[n] - textStarts[n - 1];
      longestLine = n;
    }
  }
  // The longest line once squeezed, as it reads: its length, with room to spare for lines that
  // squeeze less, and its words, an ellipsis for each run of shared digits.
  const squeezedWords = (() => {
    const probe = document.createElement("li");
    lineContent(probe, lineText(longestLine));
    let words = "";
    for (const part of probe.childNodes) {
      if (part.nodeType !== 1) words += part.textContent;
      else if (part.className === "pre") words += "\u2026";
    }
    return words;
  })();
  const squeezed = Math.ceil(squeezedWords.length * 1.15);
  const digits = String(M).length;
  document.documentElement.style.setProperty("--number-width", digits + 1 + "ch");
  let compact = null;
  function fitColumn() {
    measure.font = "13px " + styleOf.getPropertyValue("--mono");  // the letters' full size
    const digit = measure.measureText("0").width;
    const width = (chars) => Math.ceil((chars + 6 + digits + 3) * digit + 24);
    // Whole lines when the column can be as wide as they are; squeezed ones in a narrower
    // column otherwise, leaving the picture the room.
    const room = document.documentElement.clientWidth * 0.42;
    const squeeze = width(longest) > room || width(longest) > box.clientWidth + 1;
    if (squeeze !== compact) {
      compact = squeeze;
      document.documentElement.style.setProperty("--trace-width",
        (squeeze ? width(squeezed) : width(longest)) + "px");
      box.classList.toggle("compact", squeeze);
    }
    // Where addresses share few leading digits, even squeezed lines can be wider than a narrow
    // box: their letters then shrink to fit, down to 12 px, the least that stays legible.
    // The line's words at full size, after its number, the current line's mark and the padding.
    const needed = measure.measureText(squeezedWords).width + (digits + 4) * digit + 16;
    const fits = squeeze ? box.clientWidth / needed : 1;
    const size = Math.max(12, Math.min(13, Math.floor(13 * fits * 4) / 4));
    document.documentElement.style.setProperty("--trace-font", size + "px");
  }

  // The lines in the list now: the first, how many, and which is marked. A step within them only
  // moves the mark, so the list's elements stay the same ones.
  const rendered = { first: -1, count: 0, current: 0 };
  const lineId = (n) => "trace-line-" + n;

  function mark(li, on) {
    if (on) li.setAttribute("aria-current", "step"); else li.removeAttribute("aria-current");
    li.setAttribute("aria-selected", on ? "true" : "false");
  }
  function renderList() {
    const count = Math.min(M - listFirst, inView() + 2);
    list.style.transform = "translateY(" + (scaled ? scrolledTo : listFirst * ROW) + "px)";
    if (current > listFirst && current <= listFirst + count) {
      list.setAttribute("aria-activedescendant", lineId(current));
    } else {
      list.removeAttribute("aria-activedescendant");
    }
    if (rendered.first === listFirst && rendered.count === count) {
      if (rendered.current !== current) {
        for (const li of list.querySelectorAll("li[aria-current]")) mark(li, false);
        if (current > listFirst && current <= listFirst + count) {
          mark(list.children[current - listFirst - 1], true);
        }
        rendered.current = current;
      }
      return;
    }
    rendered.first = listFirst;
    rendered.count = count;
    rendered.current = current;
    const items = document.createDocumentFragment();
    for (let k = 0; k < count; ++k) {
      const n = listFirst + k + 1;
      const li = document.createElement("li");
      li.dataset.line = String(n);
      li.id = lineId(n);
      li.setAttribute("role", "option");
      li.setAttribute("aria-posinset", String(n));
      li.setAttribute("aria-setsize", String(M));
      mark(li, n === current);
      const number = document.createElement("span");
      number.className = "n";
      number.textContent = String(n);
      li.appendChild(number);
      lineContent(li, "  " + lineText(n));
      items.appendChild(li);
    }
    list.replaceChildren(items);
  }

  // Brings line `n` into view, moving the list as little as it can: with a margin of lines
  // around it when stepping, none when the line was clicked (it is in view already).
  function keepInView(n, margin) {
    const shown = inView();
    margin = shown > 6 ? margin : 0;
    let first = listFirst;
    if (n - 1 < first + margin) first = n - 1 - margin;
    if (n - 1 > first + shown - 1 - margin) first = n - shown + margin;
    first = Math.max(0, Math.min(mostFirst(), first));
    if (first !== listFirst || Math.abs(scrolledTo - scrollFor(first)) > (scaled ? 2 : ROW)) {
      listFirst = first;
      expectedTop = scrollFor(first);
      scrolledTo = expectedTop;
      box.scrollTop = expectedTop;
    }
  }

  let scrollPending = false;
  box.addEventListener("scroll", () => {
    if (scrollPending) return;
    scrollPending = true;
    requestAnimationFrame(() => {
      scrollPending = false;
      scrolledTo = box.scrollTop;
      if (expectedTop >= 0 && Math.abs(scrolledTo - expectedTop) < 2) {
        expectedTop = -1;
        if (scaled) renderList();
        return;
      }
      expectedTop = -1;
      listFirst = firstFromScroll();
      renderList();
    });
  });
  // The box changes its height with the window, and when a long line brings in its scroll bar;
  // a line's height changes with the window's width.
  new ResizeObserver(() => {
    boxHeight = box.clientHeight;
    scrolledTo = box.scrollTop;
    const row = rowHeight();
    if (row !== ROW) {
      ROW = row;
      sizeList();
      rendered.first = -1;
    }
    fitColumn();
    if (current > 0) {
      keepInView(current, 0);
      renderList();
    }
  }).observe(box);

  list.addEventListener("click", (event) => {
    const li = event.target.closest("li[data-line]");
    if (li) go(Number(li.dataset.line), false, 0);
  });
  // The list is one stop for the keyboard: Up and Down step, Page Up and Page Down step by what
  // the list shows.
  list.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const page = Math.max(1, inView() - 1);
    const to = { ArrowDown: current + 1, ArrowUp: current - 1, PageDown: current + page,
      PageUp: current - page }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    go(to);
  });

  // ---------------------------------------------------------------------------------------------
  // The source of a recorded run: the driver's file and the member's, the lines behind the
  // current trace line marked, and a click on a line going to the first trace line it wrote.

  const sourceBox = document.getElementById("source");
  const sourceOf = (n) => {
    if (!D.source) return null;
    const starts = sourceStarts;
    const entry = D.source.lines.substring(starts[n - 1], starts[n] - 1);
    if (!entry) return null;
    const f = entry.split(" ").map(Number);
    return { file: f[0], line: f[1], member: f[2], memberFile: f.length > 3 ? f[3] : -1,
      memberLine: f.length > 4 ? f[4] : 0 };
  };
  const sourceStarts = D.source ? lineStarts(D.source.lines) : null;
  const firstWritten = new Map();
  const panes = [];
  if (D.source) {
    for (let i = 0; i + 2 < D.source.first.length; i += 3) {
      firstWritten.set(D.source.first[i] + ":" + D.source.first[i + 1], D.source.first[i + 2]);
    }
    sourceBox.hidden = false;
    document.body.classList.add("recorded");
    for (const role of ["driver", "member"]) {
      const pane = document.createElement("section");
      pane.className = "source-file";
      pane.dataset.role = role;
      const heading = document.createElement("h3");
      heading.id = "source-" + role;
      pane.setAttribute("aria-labelledby", heading.id);
      const code = document.createElement("ol");
      code.className = "code";
      code.tabIndex = 0;
      code.setAttribute("aria-labelledby", heading.id);
      pane.append(heading, code);
      sourceBox.appendChild(pane);
      panes.push({ role: role, pane: pane, heading: heading, code: code, file: -1, marked: null });
      const goFrom = (li) => {
        const to = li ? firstWritten.get(li.dataset.file + ":" + li.dataset.line) : undefined;
        if (to !== undefined) go(to);
      };
      code.addEventListener("click", (event) => goFrom(event.target.closest("li[data-line]")));
      // By keyboard: Up and Down move among the lines that wrote trace lines, Enter goes to the
      // first of those a line wrote.
      code.addEventListener("keydown", (event) => {
        if (event.altKey || event.ctrlKey || event.metaKey) return;
        const lines = [...code.querySelectorAll("li.wrote")];
        const at = lines.indexOf(document.activeElement);
        if (event.key === "Enter" || event.key === " ") {
          if (at < 0) return;
          event.preventDefault();
          goFrom(lines[at]);
          lines[at].focus();
          return;
        }
        const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
        if (step === undefined || lines.length === 0) return;
        event.preventDefault();
        const marked = lines.indexOf(code.querySelector("li[aria-current]"));
        const from = at >= 0 ? at : marked >= 0 ? marked - step : step > 0 ? -1 : lines.length;
        lines[Math.max(0, Math.min(lines.length - 1, from + step))].focus();
      });
    }
  }
  function showFile(pane, file) {
    if (pane.file === file) return;
    pane.file = file;
    pane.marked = null;
    const items = document.createDocumentFragment();
    if (file >= 0) {
      const lines = D.source.files[file][1].split("\n");
      if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
      lines.forEach((words, k) => {
        const li = document.createElement("li");
        li.dataset.file = String(file);
        li.dataset.line = String(k + 1);
        const to = firstWritten.get(file + ":" + (k + 1));
        if (to !== undefined) {
          li.className = "wrote";
          li.tabIndex = -1;
          li.title = "first wrote line " + to + " of the trace";
        }
        const number = document.createElement("span");
        number.className = "n";
        number.textContent = String(k + 1);
        li.append(number, document.createTextNode("  " + words));
        items.appendChild(li);
      });
    }
    pane.code.replaceChildren(items);
  }
  function markSource(pane, file, line, heading) {
    showFile(pane, file);
    pane.heading.textContent = heading;
    if (pane.marked) pane.marked.removeAttribute("aria-current");
    pane.marked = null;
    if (file < 0 || line < 1 || line > pane.code.children.length) return;
    const li = pane.code.children[line - 1];
    li.setAttribute("aria-current", "location");
    pane.marked = li;
    // Kept in view within its own box, with a line or two around it.
    const top = li.offsetTop;
    const view = pane.code;
    if (top < view.scrollTop + li.offsetHeight || top + 2 * li.offsetHeight > view.scrollTop + view.clientHeight) {
      view.scrollTop = Math.max(0, top - view.clientHeight / 3);
    }
  }
  function showSource(n) {
    if (!D.source) return;
    const at = sourceOf(n);
    const name = (f) => (f >= 0 ? D.source.files[f][0] : "");
    if (!at) {
      markSource(panes[0], panes[0].file, 0, name(panes[0].file) + ": no source recorded for this line");
      markSource(panes[1], panes[1].file, 0, name(panes[1].file));
      return;
    }
    markSource(panes[0], at.file, at.line, name(at.file) + ", line " + at.line);
    if (at.member >= 0) {
      markSource(panes[1], at.memberFile, at.memberLine, D.source.members[at.member] +
        (at.memberFile >= 0 ? ", " + name(at.memberFile) + " line " + at.memberLine : ""));
    } else {
      markSource(panes[1], panes[1].file, 0, "the driver's own output: no member");
    }
  }

  // ---------------------------------------------------------------------------------------------
  // The state in words, for those who do not see the picture.

  const stateWords = document.getElementById("state");
  const plural = (k, one, many) => k + " " + (k === 1 ? one : many);
  function describe(n, t) {
    const madeGrids = gridsMade(n);
    const madeRows = madeBy(rows.length, (i) => rows[i].made, n);
    const madeBlocks = madeBy(blocks.length, (i) => blocks[i].made, n);
    let gone = 0;
    for (let i = 0; i < madeGrids; ++i) if (by(grids[i].destroyed, n)) ++gone;
    let rowsGone = 0;
    for (let i = 0; i < madeRows; ++i) if (by(rows[i].destroyed, n)) ++rowsGone;
    let blocksGone = 0;
    for (let i = 0; i < madeBlocks; ++i) if (by(blocks[i].released, n)) ++blocksGone;
    const parts = ["After line " + n + ": " + plural(madeGrids, "grid", "grids") + ", " +
      (madeGrids - gone) + " alive, " + gone + " destroyed; " +
      plural(madeRows, "row", "rows") + ", " + (madeRows - rowsGone) + " alive, " + rowsGone +
      " destroyed; " + plural(madeBlocks, "block", "blocks") + ", " + (madeBlocks - blocksGone) +
      " held, " + blocksGone + " given back."];
    // What the line acts on, with the values its blocks hold.
    for (const g of t.grids) {
      parts.push("Grid at " + (by(grids[g].made, n - 1) ? grids[g].address : "an address not shown yet") +
        ", " + grids[g].rowCount + " rows" + (by(grids[g].destroyed, n) ? ", destroyed." : "."));
    }
    for (const r of t.rows) {
      if (rows[r].made > n) continue;
      parts.push((rows[r].grid >= 0 ? "Row " + rows[r].index : "A row on its own") + " at " +
        (n > rows[r].made ? rows[r].address : "an address not shown yet") + ", length " +
        lengthAt(rows[r], n) + (by(rows[r].destroyed, n) ? ", destroyed." : "."));
    }
    const listed = new Set([...t.blocks, ...t.elements.keys()]);
    for (const b of listed) {
      const block = blocks[b];
      if (block.made > n) continue;
      const shown = [];
      for (let e = 0; e < Math.min(block.length, 12); ++e) {
        const value = valueAt(block, e, n);
        shown.push("[" + e + "] " + (value === undefined ? "not shown" : value));
      }
      parts.push("Block " + (addressShown(block, n) ? "at " + block.address : "(address not shown)") +
        " of " + plural(block.length, "element", "elements") +
        (by(block.released, n) ? ", given back" : "") + (shown.length ? ": " + shown.join(", ") +
        (block.length > 12 ? ", and more." : ".") : "."));
    }
    return parts.join(" ");
  }

  // ---------------------------------------------------------------------------------------------
  // Stepping.

  const slider = document.getElementById("step");
  const where = document.getElementById("where");
  const now = document.getElementById("now");
  const said = document.getElementById("sentence");
  slider.max = String(M);
  let current = 0;

  function lineFromHash() {
    const match = /^#([0-9]{1,16})$/.exec(location.hash);
    const n = match ? Number(match[1]) : NaN;
    return n >= 1 && n <= M ? n : null;
  }

  function follow(n) {
    const hash = "#" + n;
    if (location.hash === hash) return;
    try {
      history.replaceState(null, "", hash);
    } catch (error) {
      location.replace(hash);
    }
  }

  function go(n, fromHash, margin) {
    n = Math.max(1, Math.min(M, Math.round(n)));
    const moved = n !== current;
    current = n;
    const refs = [];
    said.textContent = sentence(n, refs);
    slider.value = String(n);
    where.textContent = "line " + n + " of " + M;
    now.replaceChildren(document.createTextNode("After line " + n + ": "));
    const code = document.createElement("code");
    code.textContent = lineText(n);
    now.appendChild(code);
    keepInView(n, margin === undefined ? 2 : margin);
    renderList();
    showSource(n);
    if (moved || !picture.firstChild) {
      const t = named(refs);
      stateWords.textContent = describe(n, t);
      drawPicture(n, t);
      requestAnimationFrame(showActedOn);
    }
    if (!fromHash) follow(n);
  }

  document.getElementById("first").addEventListener("click", () => go(1));
  document.getElementById("back").addEventListener("click", () => go(current - 1));
  document.getElementById("forward").addEventListener("click", () => go(current + 1));
  document.getElementById("last").addEventListener("click", () => go(M));
  slider.addEventListener("input", () => go(Number(slider.value)));
  document.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.defaultPrevented) return;
    const target = event.target;
    // The slider steps by the keys on its own, and tells the page through its input event.
    if (target === slider || (target && /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName))) return;
    const to = { ArrowRight: current + 1, ArrowLeft: current - 1, Home: 1, End: M }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    go(to);
  });
  window.addEventListener("hashchange", () => {
    const n = lineFromHash();
    if (n !== null && n !== current) go(n, true);
  });

  // ---------------------------------------------------------------------------------------------
  // Going to a line, and searching the whole trace (its text, not only the lines in view).

  const gotoField = document.getElementById("goto");
  gotoField.max = String(M);
  document.getElementById("goto-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const n = Number(gotoField.value);
    if (Number.isInteger(n) && n >= 1 && n <= M) go(n);
  });
  const searchField = document.getElementById("search");
  const found = document.getElementById("found");
  let folded = null;  // the text in lower case, made at the first search
  // The line that holds character `at` of the text.
  const lineAt = (at) => madeBy(M, (i) => textStarts[i], at);
  function search(forward) {
    const query = searchField.value;
    if (!query) {
      found.textContent = "";
      return;
    }
    if (folded === null) {
      const lower = D.text.toLowerCase();
      folded = lower.length === D.text.length ? lower : D.text;  // offsets must stay the same
    }
    const wanted = folded === D.text ? query : query.toLowerCase();
    let at = forward ? folded.indexOf(wanted, textStarts[current])
      : (textStarts[current - 1] >= 2 ? folded.lastIndexOf(wanted, textStarts[current - 1] - 2) : -1);
    if (at < 0) at = forward ? folded.indexOf(wanted) : folded.lastIndexOf(wanted);
    if (at < 0) {
      found.textContent = "\u201C" + query + "\u201D is not in the " + plural(M, "line", "lines") + ".";
      return;
    }
    const n = lineAt(at);
    // How many lines hold it, and which of them this is.
    let lines = 0;
    let before = 0;
    for (let k = folded.indexOf(wanted); k >= 0;) {
      const line = lineAt(k);
      ++lines;
      if (line < n) ++before;
      k = folded.indexOf(wanted, textStarts[line]);
    }
    found.textContent = "\u201C" + query + "\u201D: line " + n + ", " + (before + 1) + " of " +
      plural(lines, "line that holds it.", "lines that hold it.");
    go(n);
  }
  document.getElementById("search-form").addEventListener("submit", (event) => {
    event.preventDefault();
    search(true);
  });
  document.getElementById("search-back").addEventListener("click", () => search(false));

  // ---------------------------------------------------------------------------------------------
  // The first step.

  const summary = document.getElementById("summary");
  summary.textContent = plural(M, "line", "lines") + ": " +
    [plural(grids.length, "grid", "grids"), plural(rows.length, "row", "rows"),
      plural(blocks.length, "block", "blocks")].join(", ") +
    (stop ? "; it stops at line " + stop.stopLine : "") + ". ";
  const hint = document.createElement("span");
  hint.className = "hint";
  hint.textContent = "Step with the arrow keys, Home and End, the buttons, the slider, or a click " +
    "on a line.";
  summary.appendChild(hint);
  fitColumn();
  const start = lineFromHash();
  // A fragment that names no line is put right; no fragment at all is left as it is.
  go(start !== null ? start : Math.max(1, Math.min(M, D.moment)), start !== null || !location.hash);
  // The lines now in the list may have brought in its scroll bar, which narrows the box.
  fitColumn();
  document.body.dataset.ready = "yes";
})();
