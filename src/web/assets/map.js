// The live map: reads /data/aircraft.json and /data/stats.json every second and
// shows the aircraft on a map (when the map library is installed) and in a table.
"use strict";

const REFRESH_MS = 1000;
const EARTH_RADIUS_NM = 3440.07;
const PLANE_PATH = "M12 2 L14 9 L22 13 L22 15 L14 13 L13.5 19 L16 21 L16 22 L12 21 L8 22 L8 21 " +
  "L10.5 19 L10 13 L2 15 L2 13 L10 9 Z";

const state = {
  home: null,
  aircraft: [],
  sortKey: "distance",
  sortUp: true,
  map: null,
  markers: new Map(),
  homeMarker: null,
  rangeOutline: null,
  centred: false,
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

function setUpMap() {
  if (typeof L === "undefined") {
    document.getElementById("map-missing").hidden = false;
    return;
  }
  state.map = L.map("map", { zoomControl: true, worldCopyJump: true }).setView([50, 10], 6);
  // Tiles come from the internet; offline the background stays plain.
  L.tileLayer("https://tile.openstreetmap.org/{z}/{x}/{y}.png", {
    maxZoom: 18,
    attribution: "&copy; OpenStreetMap contributors",
  }).addTo(state.map);
}

function planeIcon(plane) {
  const rotation = plane.track !== undefined ? plane.track : 0;
  return L.divIcon({
    className: "aircraft-marker",
    iconSize: [24, 24],
    iconAnchor: [12, 12],
    html: '<svg viewBox="0 0 24 24" style="transform: rotate(' + rotation + 'deg)">' +
      '<path d="' + PLANE_PATH + '"/></svg><span class="label">' + escapeText(label(plane)) + "</span>",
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

function updateHomeAndRange(stats) {
  if (stats.home) state.home = stats.home;
  if (!state.map) return;
  if (state.home && !state.homeMarker) {
    state.homeMarker = L.circleMarker([state.home.lat, state.home.lon], {
      radius: 6, className: "home-marker", color: "#111", fillColor: "#fff", fillOpacity: 1,
    }).addTo(state.map).bindTooltip("Receiver");
  }
  if (state.home && !state.centred) {
    state.map.setView([state.home.lat, state.home.lon], 7);
    state.centred = true;
  }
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
    '<tr data-hex="' + escapeText(plane.hex) + '">' +
    '<td class="hex">' + escapeText(plane.hex.toUpperCase()) + "</td>" +
    "<td>" + escapeText(plane.flight || "") + "</td>" +
    '<td class="number">' + cellText(plane.alt_baro) + "</td>" +
    '<td class="number">' + cellText(plane.gs, 0) + "</td>" +
    '<td class="number">' + cellText(plane.track, 0) + "</td>" +
    '<td class="number">' + cellText(plane.distance, 1) + "</td>" +
    '<td class="number">' + cellText(plane.seen, 0) + "</td></tr>");
  document.querySelector("#aircraft tbody").innerHTML = rows.join("");
  for (const th of document.querySelectorAll("#aircraft th")) {
    th.classList.toggle("sorted-up", th.dataset.key === state.sortKey && state.sortUp);
    th.classList.toggle("sorted-down", th.dataset.key === state.sortKey && !state.sortUp);
  }
}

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
    updateHomeAndRange(stats);
    updateRate(stats);
    state.aircraft = (data.aircraft || []).map((plane) =>
      Object.assign({}, plane, { distance: distanceNm(plane.lat, plane.lon) }));
    const positioned = state.aircraft.filter((p) => p.lat !== undefined).length;
    document.getElementById("summary").textContent = state.aircraft.length + " aircraft, " +
      positioned + " with a position, " + data.messages + " messages";
    updateMarkers();
    updateTable();
  } catch (failure) {
    document.getElementById("summary").textContent = "no data: " + failure.message;
  }
}

function setUpSorting() {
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
}

setUpMap();
setUpSorting();
refresh();
setInterval(refresh, REFRESH_MS);
