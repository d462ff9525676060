const canvas = document.getElementById('gameCanvas');
const ctx = canvas.getContext('2d');
const scoreElement = document.getElementById('score');

const TARGET_RADIUS = 20;
const HIT_DISTANCE = 25;
const EDGE_MARGIN = 30;
const TARGET_COLOR = '#10b981';
const POINTS_PER_HIT = 10;

let score = 0;
let target = { x: 50, y: 50 };

function drawTarget() {
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.beginPath();
  ctx.arc(target.x, target.y, TARGET_RADIUS, 0, Math.PI * 2);
  ctx.fillStyle = TARGET_COLOR;
  ctx.fill();
}

function randomBetween(min, max) {
  return min + Math.random() * (max - min);
}

function moveTarget() {
  target = {
    x: randomBetween(EDGE_MARGIN, canvas.width - EDGE_MARGIN),
    y: randomBetween(EDGE_MARGIN, canvas.height - EDGE_MARGIN)
  };
}

canvas.addEventListener('click', (event) => {
  // The canvas shrinks on narrow screens, so map the click back to canvas pixels.
  const rect = canvas.getBoundingClientRect();
  const x = (event.clientX - rect.left) * (canvas.width / rect.width);
  const y = (event.clientY - rect.top) * (canvas.height / rect.height);
  if (Math.hypot(x - target.x, y - target.y) <= HIT_DISTANCE) {
    score += POINTS_PER_HIT;
    scoreElement.textContent = String(score);
    moveTarget();
    drawTarget();
  }
});

drawTarget();
