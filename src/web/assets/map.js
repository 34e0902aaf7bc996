// The live map: reads /data/aircraft.json and /data/stats.json every second and
// /data/trails.json every few seconds, and shows the aircraft on a map (when the
// map library is installed) and in a table. /data/map.json, read once, tells
// where the tiles come from and where home is.
"use strict";

const REFRESH_MS = 1000;
// Trails change by one point per 30 s; fetching them less often keeps the page light.
const TRAIL_REFRESH_MS = 5000;
const EARTH_RADIUS_NM = 3440.07;
const METRES_PER_NM = 1852;
// Range rings every 50 NM out to the 350 NM beyond which positions are refused.
const RING_STEP_NM = 50;
const RING_COUNT = 7;
// Grid spacings in degrees, the finest first; the first that keeps the lines
// across the view to about a dozen is drawn.
const GRID_STEPS = [0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30];
const GRID_LINES = 12;
// Altitude colours: hue from low (orange) to high (violet), the same for markers,
// trails and the legend; a trail changes colour every ALTITUDE_BAND feet.
const LOW_HUE = 20, HIGH_HUE = 290, TOP_ALTITUDE = 40000, ALTITUDE_BAND = 1000;
const NO_ALTITUDE_COLOUR = "#777";
const PUBLIC_TILES = "tile.openstreetmap.org";
// Home fills the view out to about 100 NM; without one, central Europe.
const HOME_ZOOM = 7, DEFAULT_CENTRE = [50, 10], DEFAULT_ZOOM = 6;
const PLANE_PATH = "M12 2 L14 9 L22 13 L22 15 L14 13 L13.5 19 L16 21 L16 22 L12 21 L8 22 L8 21 " +
  "L10.5 19 L10 13 L2 15 L2 13 L10 9 Z";

const state = {
  home: null,
  aircraft: [],
  sortKey: "distance",
  sortUp: true,
  selected: null,
  map: null,
  bearings: null,
  grid: null,
  markers: new Map(),
  trails: new Map(),
  lastTrails: null,  // the last trails.json, redrawn when the selection changes
  homeMarker: null,
  rangeOutline: null,
};

function radians(degrees) { return degrees * Math.PI / 180; }

function distanceNm(lat, lon) {
  if (!state.home || lat === undefined) return undefined;
  const a = radians(state.home.lat), b = radians(lat);
  const c = Math.sin(a) * Math.sin(b) + Math.cos(a) * Math.cos(b) * Math.cos(radians(lon - state.home.lon));
  return EARTH_RADIUS_NM * Math.acos(Math.min(1, Math.max(-1, c)));
}

function label(plane) { return plane.flight || plane.hex.toUpperCase(); }

function escapeText(text) {
  return String(text).replace(/[&<>"']/g, (c) => "&#" + c.charCodeAt(0) + ";");
}

function altitudeColour(altitude) {
  if (altitude === undefined || altitude === null) return NO_ALTITUDE_COLOUR;
  const share = Math.min(1, Math.max(0, altitude / TOP_ALTITUDE));
  return "hsl(" + Math.round(LOW_HUE + share * (HIGH_HUE - LOW_HUE)) + ", 85%, 42%)";
}

// ---- The map and its bearings ----

function setUpMap(settings) {
  if (typeof L === "undefined") {
    document.getElementById("map-missing").hidden = false;
    return;
  }
  // The view is set once, without animation: markers placed while a zoom is
  // still animating would land at the old scale.
  state.map = L.map("map", { zoomControl: true, worldCopyJump: true });
  if (settings.home) {
    state.map.setView([settings.home.lat, settings.home.lon], HOME_ZOOM, { animate: false });
  } else {
    state.map.setView(DEFAULT_CENTRE, DEFAULT_ZOOM, { animate: false });
  }
  // Rings and grid lie under the tiles: they show wherever no tile has loaded.
  state.map.createPane("bearings").style.zIndex = 150;
  state.bearings = L.svg({ pane: "bearings" });
  if (settings.tiles) {
    const options = { maxZoom: 18 };
    if (settings.tiles.includes(PUBLIC_TILES)) options.attribution = "&copy; OpenStreetMap contributors";
    L.tileLayer(settings.tiles, options).addTo(state.map);
  }
  state.grid = L.layerGroup().addTo(state.map);
  state.map.on("moveend", drawGrid);
  if (settings.home) setHome(settings.home);
  addLegend();
  drawGrid();
}

function setHome(home) {
  state.home = home;
  const centre = [home.lat, home.lon];
  for (let ring = 1; ring <= RING_COUNT; ++ring) {
    const radius = ring * RING_STEP_NM;
    L.circle(centre, {
      radius: radius * METRES_PER_NM, renderer: state.bearings, pane: "bearings",
      className: "range-ring", color: "#56606b", weight: 1, fill: false, interactive: false,
    }).addTo(state.map);
    const north = home.lat + radius / 60;  // a minute of latitude is a nautical mile
    L.marker([north, home.lon], {
      pane: "bearings", interactive: false, keyboard: false,
      icon: L.divIcon({ className: "ring-label", iconSize: null, html: radius + " NM" }),
    }).addTo(state.map);
  }
  state.homeMarker = L.circleMarker(centre, {
    radius: 6, className: "home-marker", color: "#111", fillColor: "#fff", fillOpacity: 1,
  }).addTo(state.map).bindTooltip("Receiver");
}

function gridStep(bounds) {
  const span = Math.max(bounds.getNorth() - bounds.getSouth(), bounds.getEast() - bounds.getWest());
  return GRID_STEPS.find((step) => span / step <= GRID_LINES) || GRID_STEPS[GRID_STEPS.length - 1];
}

function drawGrid() {
  state.grid.clearLayers();
  // Drawn a little past the view, so that a pan shows no bare edge.
  const bounds = state.map.getBounds().pad(0.5);
  const step = gridStep(state.map.getBounds());
  const south = Math.max(-85, Math.floor(bounds.getSouth() / step) * step);
  const north = Math.min(85, Math.ceil(bounds.getNorth() / step) * step);
  const west = Math.floor(bounds.getWest() / step) * step;
  const east = Math.ceil(bounds.getEast() / step) * step;
  const line = (points) => L.polyline(points, {
    renderer: state.bearings, pane: "bearings", className: "grid-line",
    color: "#8a96a3", weight: 1, interactive: false,
  }).addTo(state.grid);
  const view = state.map.getBounds();
  const label = (at, text) => L.marker(at, {
    pane: "bearings", interactive: false, keyboard: false,
    icon: L.divIcon({ className: "grid-label", iconSize: null, html: text }),
  }).addTo(state.grid);
  const decimals = step < 1 ? 2 : 0;
  for (let lat = south; lat <= north + step / 2; lat += step) {
    line([[lat, west], [lat, east]]);
    label([lat, view.getWest()], Math.abs(lat).toFixed(decimals) + "°" + (lat < 0 ? "S" : "N"));
  }
  for (let lon = west; lon <= east + step / 2; lon += step) {
    line([[south, lon], [north, lon]]);
    const wrapped = ((lon + 540) % 360) - 180;
    label([view.getSouth(), lon], Math.abs(wrapped).toFixed(decimals) + "°" + (wrapped < 0 ? "W" : "E"));
  }
}

function addLegend() {
  const legend = L.control({ position: "bottomleft" });
  legend.onAdd = () => {
    const box = L.DomUtil.create("div", "altitude-legend");
    const stops = [0, 0.25, 0.5, 0.75, 1].map((share) => altitudeColour(share * TOP_ALTITUDE));
    box.innerHTML = '<div class="legend-bar" style="background: linear-gradient(to right, ' +
      stops.join(", ") + ')"></div><span>0</span><span>' + TOP_ALTITUDE + " ft</span>";
    return box;
  };
  legend.addTo(state.map);
}

// ---- Aircraft on the map ----

function planeIcon(plane) {
  const rotation = plane.track !== undefined ? plane.track : 0;
  const selected = plane.hex === state.selected ? " selected" : "";
  return L.divIcon({
    className: "aircraft-marker" + selected,
    iconSize: [24, 24],
    iconAnchor: [12, 12],
    html: '<svg viewBox="0 0 24 24" style="transform: rotate(' + rotation + 'deg)">' +
      '<path d="' + PLANE_PATH + '" style="fill: ' + altitudeColour(plane.alt_baro) + '"/></svg>' +
      '<span class="label">' + escapeText(label(plane)) + "</span>",
  });
}

function updateMarkers() {
  if (!state.map) return;
  const present = new Set();
  for (const plane of state.aircraft) {
    if (plane.lat === undefined || plane.lon === undefined) continue;
    present.add(plane.hex);
    let marker = state.markers.get(plane.hex);
    if (!marker) {
      marker = L.marker([plane.lat, plane.lon], { icon: planeIcon(plane), title: label(plane) });
      marker.on("click", () => select(plane.hex));
      marker.addTo(state.map);
      state.markers.set(plane.hex, marker);
    } else {
      marker.setLatLng([plane.lat, plane.lon]);
      marker.setIcon(planeIcon(plane));
    }
  }
  for (const [hex, marker] of state.markers) {
    if (!present.has(hex)) {
      marker.remove();
      state.markers.delete(hex);
    }
  }
}

function updateRange(stats) {
  if (!state.map) return;
  const points = (stats.range || []).map((p) => [p.lat, p.lon]);
  if (points.length >= 3) {
    if (!state.rangeOutline) {
      state.rangeOutline = L.polygon(points, { className: "range-outline", weight: 2, fillOpacity: 0.05 })
        .addTo(state.map);
    } else {
      state.rangeOutline.setLatLngs(points);
    }
  }
}

// ---- Trails ----

function band(altitude) { return altitude === null ? null : Math.round(altitude / ALTITUDE_BAND); }

// One line per stretch of the same altitude band, each reaching the next
// stretch's first point so that the trail stays unbroken.
function trailLayer(hex, points) {
  const layer = L.layerGroup();
  const classes = "trail trail-" + hex + (hex === state.selected ? " selected-trail" : "");
  let start = 0;
  for (let i = 1; i <= points.length; ++i) {
    if (i < points.length && band(points[i][2]) === band(points[start][2])) continue;
    const stretch = points.slice(start, Math.min(i + 1, points.length)).map((p) => [p[0], p[1]]);
    if (stretch.length >= 2) {
      L.polyline(stretch, {
        className: classes, color: altitudeColour(points[start][2]),
        weight: hex === state.selected ? 4 : 2, opacity: 0.85, interactive: false,
      }).addTo(layer);
    }
    start = i;
  }
  return layer;
}

function drawTrails(data) {
  if (!state.map) return;
  for (const layer of state.trails.values()) layer.remove();
  state.trails.clear();
  for (const trail of data.trails || []) {
    if (trail.points.length < 2) continue;
    state.trails.set(trail.hex, trailLayer(trail.hex, trail.points).addTo(state.map));
  }
  state.lastTrails = data;
}

async function refreshTrails() {
  if (!state.map) return;
  try {
    drawTrails(await fetchJson("data/trails.json"));
  } catch (failure) {
    // The aircraft refresh reports a server that does not answer.
  }
}

// ---- The table and the selected aircraft ----

function cellText(value, decimals) {
  if (value === undefined || value === null) return "";
  return decimals === undefined ? String(value) : Number(value).toFixed(decimals);
}

function compare(a, b) {
  const x = a[state.sortKey], y = b[state.sortKey];
  if (x === undefined && y === undefined) return a.hex < b.hex ? -1 : 1;
  if (x === undefined) return 1;
  if (y === undefined) return -1;
  const order = x < y ? -1 : x > y ? 1 : 0;
  return state.sortUp ? order : -order;
}

function updateTable() {
  const rows = state.aircraft.slice().sort(compare).map((plane) =>
    '<tr data-hex="' + escapeText(plane.hex) + '"' + (plane.hex === state.selected ? ' class="selected"' : "") + ">" +
    '<td class="hex">' + escapeText(plane.hex.toUpperCase()) + "</td>" +
    "<td>" + escapeText(plane.flight || "") + "</td>" +
    '<td class="number">' + cellText(plane.alt_baro) + "</td>" +
    '<td class="number">' + cellText(plane.gs, 0) + "</td>" +
    '<td class="number optional">' + cellText(plane.track, 0) + "</td>" +
    '<td class="number">' + cellText(plane.distance, 1) + "</td>" +
    '<td class="number optional">' + cellText(plane.seen, 0) + "</td></tr>");
  document.querySelector("#aircraft tbody").innerHTML = rows.join("");
  for (const th of document.querySelectorAll("#aircraft th")) {
    th.classList.toggle("sorted-up", th.dataset.key === state.sortKey && state.sortUp);
    th.classList.toggle("sorted-down", th.dataset.key === state.sortKey && !state.sortUp);
  }
}

function withUnit(value, decimals, unit) {
  const text = cellText(value, decimals);
  return text === "" ? "–" : text + " " + unit;
}

function detailTexts(plane) {
  return {
    flight: plane.flight || "–",
    hex: plane.hex.toUpperCase(),
    alt_baro: withUnit(plane.alt_baro, undefined, "ft"),
    gs: withUnit(plane.gs, 0, "kt"),
    track: withUnit(plane.track, 0, "°"),
    squawk: plane.squawk || "–",
    position: plane.lat === undefined ? "–" : plane.lat.toFixed(5) + ", " + plane.lon.toFixed(5),
    messages: String(plane.messages),
    seen: withUnit(plane.seen, 0, "s ago"),
  };
}

function updateDetails() {
  const box = document.getElementById("details");
  const plane = state.aircraft.find((p) => p.hex === state.selected);
  box.hidden = !plane;
  if (!plane) return;
  document.getElementById("details-name").textContent = label(plane);
  const texts = detailTexts(plane);
  for (const field of box.querySelectorAll("dd[data-field]")) field.textContent = texts[field.dataset.field];
}

// Selects an aircraft, or lets it go when it was selected already.
function select(hex) {
  state.selected = state.selected === hex ? null : hex;
  updateTable();
  updateDetails();
  updateMarkers();
  if (state.lastTrails) drawTrails(state.lastTrails);
}

// ---- Data ----

function updateRate(stats) {
  const rates = (stats.rate && stats.rate.messages_per_second) || [];
  document.getElementById("rate-now").textContent = rates.length ? rates[rates.length - 1].toFixed(1) : "–";
  const highest = Math.max(1, ...rates);
  document.getElementById("rate-bars").innerHTML = rates.map((r) =>
    '<div class="rate-bar" style="height: ' + (100 * r / highest).toFixed(1) + '%" title="' +
    r.toFixed(1) + ' messages/s"></div>').join("");
}

async function fetchJson(path) {
  const response = await fetch(path, { cache: "no-store" });
  if (!response.ok) throw new Error(path + ": " + response.status);
  return response.json();
}

async function refresh() {
  try {
    const [data, stats] = await Promise.all([fetchJson("data/aircraft.json"), fetchJson("data/stats.json")]);
    if (!state.home && stats.home) state.home = stats.home;
    updateRange(stats);
    updateRate(stats);
    state.aircraft = (data.aircraft || []).map((plane) =>
      Object.assign({}, plane, { distance: distanceNm(plane.lat, plane.lon) }));
    const positioned = state.aircraft.filter((p) => p.lat !== undefined).length;
    document.getElementById("summary").textContent = state.aircraft.length + " aircraft, " +
      positioned + " with a position, " + data.messages + " messages";
    updateMarkers();
    updateTable();
    updateDetails();
  } catch (failure) {
    document.getElementById("summary").textContent = "no data: " + failure.message;
  }
}

function setUpTable() {
  for (const th of document.querySelectorAll("#aircraft th")) {
    th.addEventListener("click", () => {
      if (state.sortKey === th.dataset.key) {
        state.sortUp = !state.sortUp;
      } else {
        state.sortKey = th.dataset.key;
        state.sortUp = true;
      }
      updateTable();
    });
  }
  document.querySelector("#aircraft tbody").addEventListener("click", (event) => {
    const row = event.target.closest("tr[data-hex]");
    if (row) select(row.dataset.hex);
  });
  document.getElementById("details-close").addEventListener("click", () => select(state.selected));
}

async function start() {
  setUpTable();
  let settings = { tiles: "" };
  try {
    settings = await fetchJson("data/map.json");
  } catch (failure) {
    // An older server without map settings: no tiles, home from the statistics.
  }
  setUpMap(settings);
  refresh();
  refreshTrails();
  setInterval(refresh, REFRESH_MS);
  setInterval(refreshTrails, TRAIL_REFRESH_MS);
}

start();
