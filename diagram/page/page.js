/* The page of a traced-grid trace: the trace on one side, the objects after the current line
   drawn on the other, the line's sentence under the picture.

   What the page promises (the browser tests rely on it; keep it exactly):
   - <ol id="trace"> holds <li data-line="N"> for the lines in view, each showing the number and
     the text; the current one has aria-current="step"; a click on an li goes to that line.
   - Buttons #first, #back, #forward, #last, with aria-labels "First line", "Previous line",
     "Next line", "Last line", and visible text.
   - <input type="range" id="step" min="1" max="M" aria-label="Line"> over the whole trace.
   - <p id="sentence" aria-live="polite"> holds the current line's sentence, exactly as
     --explain writes it (the text after the four spaces).
   - <svg id="picture"> inline; each drawn object is a <g> of class "object" with data-kind
     "grid" | "row" | "block" | "stop", data-address (its address in the trace's hex, "" while the
     trace has not shown it), data-state "alive" | "destroyed" | "held" | "given back", and
     data-id "grid-N", "row-N", "block-N" by the model's number (the stop: "stop-0", with the
     address of the refused access and data-state "alive"). A run drawn by its
     ends has a <g class="elided"> with the count (data-count) in its middle. The <g> of an
     object that the current line changed has the class "changed".
   - location.hash is "#N" at step N and follows every step; the page opened at #N shows step N;
     opened without one (or with one that names no line) it shows the same moment as the SVG
     does by default.
   - document.body.dataset.ready is "yes" once the first step is drawn.
   - No console errors, no requests: everything is in the page.

   The data (the element #trace-data, JSON) is the trace's model: its grids, rows and blocks with
   the lines that made and ended them, the values seen, the stop, every line's text and every
   line's sentence as a code. The sentences' wording is the tool's own table of templates; this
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
    made: g[5], destroyed: g[6], arrayGone: g[7], assumed: g[8] === 1, unfinished: g[9] === 1,
    reuses: some(g[10], g[11]), arrayReuses: some(g[12], g[13])
  }));
  const rows = D.rows.map((r, i) => ({
    i: i, address: r[0], grid: r[1], index: r[2], made: r[3], destroyed: r[4],
    assumed: r[5] === 1, reuses: some(r[6], r[7]), blocks: r[8]
  }));
  const blocks = D.blocks.map((b, i) => ({
    i: i, row: b[0], address: b[1], shown: b[2], length: b[3], made: b[4], released: b[5],
    rowAssumed: b[6] === 1, reuses: some(b[7], b[8]), seen: b[9], byElement: null
  }));
  const own = D.own;
  const stop = D.stop && {
    inGrid: D.stop[0] === 1, object: D.stop[1], address: D.stop[2], index: D.stop[3],
    length: D.stop[4], line: D.stop[5], stopLine: D.stop[6]
  };
  const KIND = { GRID: 0, ROW_ARRAY: 1, ROW: 2, BLOCK: 3 };

  // Whether a line (0: never) has come by `n`.
  const by = (line, n) => line > 0 && line <= n;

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

  // The values the trace shows in a block, by element: lines and values in order.
  function byElement(b) {
    if (!b.byElement) {
      b.byElement = new Map();
      for (let i = 0; i < b.seen.length; i += 4) {
        let list = b.byElement.get(b.seen[i + 1]);
        if (!list) {
          list = { lines: [], values: [] };
          b.byElement.set(b.seen[i + 1], list);
        }
        list.lines.push(b.seen[i]);
        list.values.push(b.seen[i + 2]);
      }
    }
    return b.byElement;
  }
  // The last value seen in element `e` of block `b` by line `n`, or undefined.
  function valueAt(b, e, n) {
    const list = byElement(b).get(e);
    if (!list) return undefined;
    const count = madeBy(list.lines.length, (i) => list.lines[i], n);
    return count > 0 ? list.values[count - 1] : undefined;
  }
  // Whether line `n` shows a new value in block `b`.
  function valueChangedAt(b, n) {
    const entries = b.seen.length / 4;
    const at = madeBy(entries, (i) => b.seen[4 * i], n - 1);
    for (let i = at; i < entries && b.seen[4 * i] === n; ++i) {
      const before = valueAt(b, b.seen[4 * i + 1], n - 1);
      if (before === undefined || before !== b.seen[4 * i + 2]) return true;
    }
    return false;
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

  function runLayout(n, size, gap, markerSize, keepNinth) {
    const run = { n: n, elide: n > kMostWhole, off: [], total: 0 };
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
    run.focusSize = widest;
    run.places = keepNinth ? 2 : 1;
    if (keepNinth) {
      // The last of the first kFirstSteps keeps its place as a focus: the block a row gives back
      // as the next is made is the one before it, and it must not move.
      const ninth = kFirstSteps - 1;
      const need = markerSize + gap + widest + gap;
      if (run.off[ninth] < run.off[kEnds] + need) run.off[ninth] = run.off[kEnds] + need;
      run.focus = [run.off[ninth] - gap - widest, run.off[ninth]];
      run.marker = [run.off[kEnds], run.focus[0] - gap - run.off[kEnds]];
    } else {
      run.marker = [run.off[kEnds], markerSize];
      run.focus = [run.off[kEnds] + markerSize + gap, run.off[kEnds] + markerSize + gap];
    }
    run.last = [];
    let last = run.focus[1] + widest + gap;
    for (let j = 0; j < kEnds; ++j) {
      run.last.push(last);
      last += size(n - kEnds + j) + gap;
    }
    run.total = Math.max(run.off[kFirstSteps - 1] + size(kFirstSteps - 1), last - gap);
    return run;
  }

  // The members of a run drawn when `made` of them are made (and `before` were at the step
  // before), with the focus wanted: [{m, at}], and the mark of those left out.
  function drawn(run, made, before, focus) {
    const list = [];
    if (!run.elide || made <= kFirstSteps) {
      for (let m = 0; m < made; ++m) list.push({ m: m, at: run.off[m] });
      return { list: list, marker: null };
    }
    for (let m = 0; m < kEnds; ++m) list.push({ m: m, at: run.off[m] });
    for (let j = 0; j < kEnds; ++j) {
      const m = run.n - kEnds + j;
      if (m < made) list.push({ m: m, at: run.last[j] });
    }
    const middle = (m) => m >= kEnds && m < run.n - kEnds && m < made;
    const place = (m) => m % run.places;
    const taken = [false, false];
    const newest = made - 1;
    if (middle(newest)) {
      list.push({ m: newest, at: run.focus[place(newest)] });
      taken[place(newest)] = true;
    }
    for (const m of focus) {
      if (!middle(m) || m === newest || taken[place(m)]) continue;
      if (before <= kFirstSteps && m < kFirstSteps && run.focus[place(m)] !== run.off[m]) continue;
      list.push({ m: m, at: run.focus[place(m)] });
      taken[place(m)] = true;
    }
    return { list: list, marker: { count: made - list.length, at: run.marker[0], size: run.marker[1] } };
  }

  // Sizes, in the picture's units.
  const PAD = 12;
  const XA = 14;
  const WA = 212;
  const XB = 254;
  const WB = 210;
  const XC = 494;
  const LANE = 104;
  const BOX = 56;
  const GRIDBOX = 78;
  const HEAD = 30;
  const CELL = 48;
  const CELLH = 30;
  const GAP_BLOCKS = 20;
  const GAP_SECTIONS = 16;
  const STOPW = 136;
  const MARK_LANE = 40;
  const MARK_BLOCK = 118;
  const MARK_CELL = CELL;

  // Cells drawn in a block: all, or the ends, a mark and a place for the element in question.
  const cellsShown = (length) => (length <= 10 ? length : 10);
  const blockWidth = (b) => Math.max(236, 12 + cellsShown(b.length) * CELL + 8);
  // A block given back is drawn small. A row's next block comes with the re-size that gives the
  // one before back, so only a row's last block needs its whole width in the row's lane.
  const CHIP = 128;
  const lastOfItsRow = (b) => rows[b.row].blocks[rows[b.row].blocks.length - 1] === b.i;
  const laneWidth = (b) => (lastOfItsRow(b) ? blockWidth(b) : Math.min(CHIP, blockWidth(b)));

  // Where the stop is drawn: beside the block of a row, or in a lane of its own in a grid.
  const stopBlock = stop && !stop.inGrid ? blockAt(rows[stop.object], stop.line) : -1;
  const stopBefore = stop && stop.index < 0;
  const blockLead = (i) => (i === stopBlock && stopBefore ? STOPW + 8 : 0);
  const blockSpan = (i) => laneWidth(blocks[i]) + (i === stopBlock ? STOPW + 8 : 0);

  const lanes = rows.map((r) =>
    runLayout(r.blocks.length, (j) => blockSpan(r.blocks[j]), GAP_BLOCKS, MARK_BLOCK, true));
  const gridRuns = grids.map((g) => runLayout(g.rowCount, () => LANE, 0, MARK_LANE, false));
  const stopLanes = (g) => (stop && stop.inGrid && stop.object === g.i ? 1 : 0);
  const sectionHeight = (g) =>
    Math.max(HEAD + (gridRuns[g.i].total + stopLanes(g) * LANE), GRIDBOX + 34) + 8;
  const gridsRun = runLayout(grids.length, (i) => sectionHeight(grids[i]), GAP_SECTIONS, MARK_LANE, false);
  const ownRun = runLayout(own.length, () => LANE, 0, MARK_LANE, false);
  const ownTop = PAD + gridsRun.total + (grids.length > 0 ? GAP_SECTIONS : 0);
  const height = Math.ceil(ownTop + (own.length > 0 ? HEAD + ownRun.total : 0) + PAD);
  let widest = XB + WB;
  for (const lane of lanes) widest = Math.max(widest, XC + lane.total);
  const width = Math.ceil(widest + PAD);

  // ---------------------------------------------------------------------------------------------
  // One step's picture.

  const picture = document.getElementById("picture");
  picture.setAttribute("viewBox", "0 0 " + width + " " + height);
  picture.setAttribute("width", String(width));
  picture.setAttribute("height", String(height));

  // The picture fits the width it has, but is never drawn smaller than kLeastScale: a wider one
  // scrolls, and each step brings what its line acts on into view.
  const pictureBox = document.getElementById("picturebox");
  const kLeastScale = 0.62;
  let pictureScrolls = false;
  function fitPicture() {
    const room = pictureBox.clientWidth;
    pictureScrolls = room > 0 && width * kLeastScale > room;
    picture.style.maxWidth = "none";
    picture.style.width = (pictureScrolls ? Math.round(width * kLeastScale)
      : Math.min(width, room > 0 ? room : width)) + "px";
  }
  fitPicture();
  new ResizeObserver(fitPicture).observe(pictureBox);
  function showActedOn() {
    const target = picture.querySelector("g.object.changed, g.object.touched");
    if (!target) return;
    const seen = pictureBox.getBoundingClientRect();
    const place = target.getBoundingClientRect();
    const outside = place.left < seen.left || place.right > seen.right ||
      place.top < 0 || place.bottom > window.innerHeight;
    if (outside) target.scrollIntoView({ block: "nearest", inline: "nearest" });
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
  function group(kind, id, address, state, classes, inner) {
    return "<g class=\"object" + classes + "\" data-kind=\"" + kind + "\" data-id=\"" + id +
      "\" data-address=\"" + esc(address) + "\" data-state=\"" + state + "\">" + inner + "</g>";
  }
  function marker(x, y, count, what) {
    return "<g class=\"elided\" data-count=\"" + count + "\">" +
      text(x, y, ELLIPSIS + " " + count + " more " + what, "status") + "</g>";
  }
  const marks = (changed, used) => (changed ? " changed" : used ? " touched" : "");
  const boxClass = (gone, changed, used) =>
    "box" + (gone ? " gone" : "") + (changed ? " changed-mark" : used ? " used-mark" : "");
  const markWord = (changed, used) => (changed ? "changed" : used ? "used" : "");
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
    const places = new Map();  // block number -> [x, y, width], for the lines of reuse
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
      drawGridSection(grids[item.m], PAD + item.at, n, t, under, over, places, focusOf);
    }
    if (gridsNow.marker) {
      over.push(marker(XA, PAD + gridsNow.marker.at + 24, gridsNow.marker.count, "grids"));
    }

    // The rows on their own.
    if (own.length > 0 && ownMade(n) > 0) {
      over.push(text(XA, ownTop + 20, "rows on their own", "heading"));
      const position = new Map(own.map((r, i) => [r, i]));
      const ownNow = drawn(ownRun, ownMade(n), ownMade(n - 1),
        focusOf(t.focusRows, (r) => (position.has(r) ? position.get(r) : -1)));
      for (const item of ownNow.list) {
        drawRow(rows[own[item.m]], ownTop + HEAD + item.at, n, t, under, over, places, focusOf);
      }
      if (ownNow.marker) {
        over.push(marker(XB, ownTop + HEAD + ownNow.marker.at + 24, ownNow.marker.count, "rows"));
      }
    }

    // Memory handed out again: a dotted line to what was there before, when both are drawn.
    for (const [b, place] of places) {
      const earlier = blocks[b].reuses;
      if (!earlier || earlier.kind !== KIND.BLOCK || !addressShown(blocks[b], n)) continue;
      const before = places.get(earlier.index);
      if (!before) continue;
      const x1 = place[0] + place[2] / 2;
      const y1 = place[1];
      const x2 = before[0] + before[2] / 2;
      const y2 = before[1] + BOX;
      under.push("<path class=\"reuse\" d=\"M" + x1 + " " + y1 + " C" + x1 + " " + (y1 - 30) +
        " " + x2 + " " + (y2 + 30) + " " + x2 + " " + y2 + "\"/>");
    }
    picture.innerHTML = "<defs><marker id=\"head\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\"" +
      " markerWidth=\"8\" markerHeight=\"8\" orient=\"auto-start-reverse\"><path class=\"head\"" +
      " d=\"M0 0 L10 5 L0 10 Z\"/></marker></defs>" + under.join("") + over.join("");
  }

  function arrow(points) {
    return "<path class=\"pointer\" marker-end=\"url(#head)\" d=\"M" +
      points.map((p) => p[0] + " " + p[1]).join(" L") + "\"/>";
  }

  function drawGridSection(g, top, n, t, under, over, places, focusOf) {
    const run = gridRuns[g.i];
    const made = gridRowsMade(g, n);
    const lead = stop && stop.inGrid && stop.object === g.i && stopBefore ? LANE : 0;
    const rowsTop = top + HEAD + lead;
    const frameHeight = HEAD + run.total + stopLanes(g) * LANE;
    if (made > 0 || g.rowCount === 0) {
      // The row array: there as soon as its first row is made (or with the grid, when empty).
      if (g.rowCount > 0 || by(g.made, n)) {
        const gone = by(g.arrayGone, n);
        const known = n >= g.made + 1;
        const words = joinWords([
          known ? "row array at " + g.firstRow : "row array of a grid being made",
          g.rowCount >= 2 && known ? "rows " + g.rowSize + " bytes apart" : "",
          gone ? "given back at line " + g.arrayGone : "",
          g.arrayGone === n ? "changed" : "",
          known && g.arrayReuses ? earlierWords(g.arrayReuses) : ""]);
        over.push("<g class=\"row-array\" data-state=\"" + (gone ? "given back" : "held") +
          "\" data-address=\"" + (known ? esc(g.firstRow) : "") + "\">" +
          rect(XB - 8, top + 2, WB + 16, Math.max(frameHeight - 4, HEAD), "frame" + (gone ? " gone" : "")) +
          text(XB, top + 19, words, "status" + (gone ? " gone" : "")) + "</g>");
      }
    }
    if (by(g.made, n)) {
      const gone = by(g.destroyed, n);
      const known = n >= g.made + 1;
      const changed = g.made === n || g.made + 1 === n || g.destroyed === n || g.arrayGone === n;
      const used = t.grids.has(g.i);
      const status = joinWords([markWord(changed, used),
        gone ? "destroyed at line " + g.destroyed + (g.assumed ? " (assumed)" : "") : "",
        g.unfinished ? "never finished" : "",
        known && g.reuses ? earlierWords(g.reuses) : ""]);
      const y = top + 4;
      over.push(group("grid", "grid-" + g.i, known ? g.address : "", gone ? "destroyed" : "alive",
        marks(changed, used),
        rect(XA, y, WA, GRIDBOX, boxClass(gone, changed, used)) +
        text(XA + 8, y + 18, "grid (Array2D)", "heading" + (gone ? " gone" : "")) +
        text(XA + 8, y + 36, known ? g.address : "address not shown yet", "mono" + (gone ? " gone" : "")) +
        text(XA + 8, y + 54, "len2  " + g.rowCount, "mono" + (gone ? " gone" : "")) +
        text(XA + 8, y + 70, "arr2  " + (gone ? "(gone)" : "\u2192 row array"), "mono" + (gone ? " gone" : "")) +
        wrapStatus(XA, y + GRIDBOX + 14, status, WA)));
      if (!gone && known) {
        under.push(arrow([[XA + WA - 10, y + 66], [XB - 14, y + 66], [XB - 14, top + 16], [XB - 9, top + 16]]));
      }
    }
    const rowsNow = drawn(run, made, gridRowsMade(g, n - 1),
      focusOf(t.focusRows, (r) => (rows[r].grid === g.i ? rows[r].index : -1)));
    for (const item of rowsNow.list) {
      drawRow(rows[g.firstRowIndex + item.m], rowsTop + item.at, n, t, under, over, places, focusOf);
    }
    if (rowsNow.marker) {
      const first = kEnds;
      const last = g.rowCount - kEnds - 1;
      over.push(marker(XB, rowsTop + rowsNow.marker.at + 24, rowsNow.marker.count,
        "rows (of " + first + " to " + last + ")"));
    }
    if (stop && stop.inGrid && stop.object === g.i && by(stop.line, n)) {
      const y = (stopBefore ? top + HEAD : rowsTop + run.total) + 8;
      over.push(drawStop(XB, y, WB, "row [" + stop.index + "]", n, t));
    }
  }

  // A status line under a box, wrapped to the box's width: two lines at most, the rest cut.
  function wrapStatus(x, y, words, room) {
    const most = Math.max(12, Math.floor(room / 6.1));
    const lines = [];
    let line = "";
    for (const word of words.split(" ")) {
      if (line && (line + " " + word).length > most) {
        lines.push(line);
        line = word;
      } else {
        line = line ? line + " " + word : word;
      }
    }
    if (line) lines.push(line);
    if (lines.length > 2) lines[1] = lines[1].substring(0, most - 1) + ELLIPSIS;
    return lines.slice(0, 2).map((l, k) => text(x, y + 13 * k, l, "status")).join("");
  }

  function drawStop(x, y, w, what, n, t) {
    const changed = stop.line === n || stop.stopLine === n || t.stop;
    return group("stop", "stop-0", stop.address, "alive", changed ? " changed" : "",
      rect(x, y, w, BOX, "box stop-mark") +
      text(x + 6, y + 16, what + " out of range", "stop") +
      text(x + 6, y + 33, stop.address, "mono") +
      text(x + 6, y + 49, stop.index < 0 ? "before the start" : "past the end", "small"));
  }

  function drawRow(r, top, n, t, under, over, places, focusOf) {
    const y = top + 8;
    const gone = by(r.destroyed, n);
    const known = n >= r.made + 1;
    const changed = r.made === n || r.made + 1 === n || r.destroyed === n ||
      (r.made < n && lengthAt(r, n) !== lengthAt(r, n - 1));
    const used = t.rows.has(r.i);
    const length = lengthAt(r, n);
    const title = r.grid >= 0 ? "row " + r.index + " (Array1D)" : "row on its own (Array1D)";
    const status = joinWords([markWord(changed, used),
      gone ? "destroyed at line " + r.destroyed + (r.assumed ? " (assumed)" : "") : "",
      known && r.reuses ? earlierWords(r.reuses) : ""]);
    over.push(group("row", "row-" + r.i, known ? r.address : "", gone ? "destroyed" : "alive",
      marks(changed, used),
      rect(XB, y, WB, BOX, boxClass(gone, changed, used)) +
      text(XB + 8, y + 16, title, "heading" + (gone ? " gone" : "")) +
      text(XB + 8, y + 32, known ? r.address : "address not shown yet", "mono" + (gone ? " gone" : "")) +
      text(XB + 8, y + 48, "len1 " + length + "  arr1 " + (gone ? "(gone)" : "\u2192"), "mono" + (gone ? " gone" : "")) +
      wrapStatus(XB, y + BOX + 13, status, WB)));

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
      places.set(b.i, [x, y, by(b.released, n) ? Math.min(CHIP, blockWidth(b)) : blockWidth(b)]);
      over.push(drawBlock(b, x, y, n, t));
      if (b.i === current && !gone) {
        const startX = XB + WB;
        if (item.at === 0 && blockLead(b.i) === 0) {
          under.push(arrow([[startX - 12, y + 44], [x - 1, y + 44]]));
        } else {
          under.push(arrow([[startX - 12, y + 44], [startX + 10, y + 44], [startX + 10, y - 5],
            [x + 24, y - 5], [x + 24, y - 1]]));
        }
      }
      if (b.i === stopBlock && by(stop.line, n)) {
        const sx = stopBefore ? x - STOPW - 8 : x + blockWidth(b) + 8;
        over.push(drawStop(sx, y, STOPW, "[" + stop.index + "]", n, t));
      }
    }
    if (blocksNow.marker) {
      over.push(marker(XC + blocksNow.marker.at + 4, y + 32, blocksNow.marker.count, "blocks"));
    }
  }

  function drawBlock(b, x, y, n, t) {
    const gone = by(b.released, n);
    const known = addressShown(b, n);
    const changed = b.made === n || b.released === n || (known && b.shown === n) ||
      valueChangedAt(b, n);
    const used = t.blocks.has(b.i) || t.elements.has(b.i);
    const count = b.length === 0 ? "no elements" : b.length === 1 ? "1 element" : b.length + " elements";
    const reuse = known && b.reuses ? earlierWords(b.reuses) : "";
    if (gone) {
      // Given back: its address and its size, no longer its elements.
      const w = Math.min(CHIP, blockWidth(b));
      return group("block", "block-" + b.i, known ? b.address : "", "given back", marks(changed, used),
        rect(x, y, w, BOX, boxClass(true, changed, used)) +
        text(x + 6, y + 16, known ? b.address : "address not shown", "mono gone") +
        text(x + 6, y + 32, count, "small") +
        text(x + 6, y + 48, "given back, line " + b.released, "small") +
        wrapStatus(x, y + BOX + 13, joinWords([markWord(changed, used),
          b.rowAssumed ? "its row assumed" : "", reuse]), w));
    }
    const w = blockWidth(b);
    const faint = "";
    let inner = rect(x, y, w, BOX, boxClass(gone, changed, used)) +
      text(x + 6, y + 14, known ? b.address : "address not shown yet", "mono" + faint) +
      text(x + w - 6, y + 14, count, "small", " text-anchor=\"end\"");
    // The elements: the ends of a long block, and the one the line reaches.
    const reached = t.elements.get(b.i);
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
    inner += "<g class=\"cells" + faint + "\">";
    slots.forEach((e, k) => {
      const cx = x + 8 + k * CELL;
      if (e === -1) {
        inner += text(cx + 4, y + 42, ELLIPSIS + (b.length - 2 * kEnds - (slots[k + 1] >= 0 ? 1 : 0)), "small");
        return;
      }
      if (e === -2) return;
      const value = known ? valueAt(b, e, n) : undefined;
      const here = reached && reached.element === e;
      inner += rect(cx, y + 20, CELL - 4, CELLH, "cell" + (here ? " element-mark" : "")) +
        text(cx + 3, y + 29, "[" + e + "]", "small") +
        valueText(cx + (CELL - 4) / 2, y + 45, value === undefined ? "?" : String(value));
    });
    inner += "</g>";
    const elementWords = reached
      ? "[" + reached.element + "] " + (reached.slot === "W" ? "written" : reached.slot === "V" ? "read"
        : "handed out") : "";
    const status = joinWords([markWord(changed, used), elementWords,
      b.rowAssumed ? "its row assumed" : "", reuse]);
    inner += wrapStatus(x, y + BOX + 13, status, w);
    return group("block", "block-" + b.i, known ? b.address : "", "held", marks(changed, used), inner);
  }

  function valueText(x, y, words) {
    const squeeze = words.length > 6 ? " textLength=\"" + (CELL - 8) + "\" lengthAdjust=\"spacingAndGlyphs\"" : "";
    return text(x, y, words, "value", squeeze);
  }

  // ---------------------------------------------------------------------------------------------
  // The list of lines: only the lines in view are in the document.

  const box = document.getElementById("tracebox");
  const spacer = document.getElementById("spacer");
  const list = document.getElementById("trace");
  const ROW = 20;  // as --row-height in the style
  const MOST_HEIGHT = 8000000;  // browsers cap an element's height; beyond this the list is scaled
  const fullHeight = M * ROW;
  const scaled = fullHeight > MOST_HEIGHT;
  // One line more than the lines take, so that the last line can always be brought wholly into
  // view, whatever the box's height.
  spacer.style.height = (scaled ? MOST_HEIGHT : fullHeight + ROW) + "px";
  const spacerHeight = scaled ? MOST_HEIGHT : fullHeight + ROW;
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

  // The lines in the list now: the first, how many, and which is marked. A step within them only
  // moves the mark, so the list's elements stay the same ones.
  const rendered = { first: -1, count: 0, current: 0 };

  function renderList() {
    const count = Math.min(M - listFirst, inView() + 2);
    list.style.transform = "translateY(" + (scaled ? scrolledTo : listFirst * ROW) + "px)";
    if (rendered.first === listFirst && rendered.count === count) {
      if (rendered.current !== current) {
        for (const li of list.querySelectorAll("li[aria-current]")) li.removeAttribute("aria-current");
        if (current > listFirst && current <= listFirst + count) {
          list.children[current - listFirst - 1].setAttribute("aria-current", "step");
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
      if (n === current) li.setAttribute("aria-current", "step");
      const number = document.createElement("span");
      number.className = "n";
      number.textContent = String(n);
      li.appendChild(number);
      li.appendChild(document.createTextNode("  " + lineText(n)));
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
  // The box changes its height with the window, and when a long line brings in its scroll bar.
  new ResizeObserver(() => {
    boxHeight = box.clientHeight;
    scrolledTo = box.scrollTop;
    if (current > 0) {
      keepInView(current, 0);
      renderList();
    }
  }).observe(box);

  list.addEventListener("click", (event) => {
    const li = event.target.closest("li[data-line]");
    if (li) go(Number(li.dataset.line), false, 0);
  });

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
    if (moved || !picture.firstChild) {
      drawPicture(n, named(refs));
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
  // The first step.

  const count = (k, one, many) => k + " " + (k === 1 ? one : many);
  const summary = document.getElementById("summary");
  summary.textContent = count(M, "line", "lines") + ": " +
    [count(grids.length, "grid", "grids"), count(rows.length, "row", "rows"),
      count(blocks.length, "block", "blocks")].join(", ") +
    (stop ? "; it stops at line " + stop.stopLine : "") + ". ";
  const hint = document.createElement("span");
  hint.className = "hint";
  hint.textContent = "Step with the arrow keys, Home and End, the buttons, the slider, or a click " +
    "on a line.";
  summary.appendChild(hint);
  const start = lineFromHash();
  // A fragment that names no line is put right; no fragment at all is left as it is.
  go(start !== null ? start : Math.max(1, Math.min(M, D.moment)), start !== null || !location.hash);
  document.body.dataset.ready = "yes";
})();
