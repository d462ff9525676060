import { useState } from "react";

const projectName = "{{PROJECT_NAME}}";

export default function App() {
  const [count, setCount] = useState(0);

  return (
    <main
      style={{
        minHeight: "100vh",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: "1rem",
        margin: 0,
        background: "#0f172a",
        color: "#f8fafc",
        fontFamily: "system-ui, -apple-system, 'Segoe UI', 'Malgun Gothic', sans-serif",
      }}
    >
      <h1 style={{ margin: 0, fontSize: "2rem" }}>{projectName}</h1>
      <p style={{ margin: 0, color: "#cbd5e1" }}>타벨룬드 React 애플리케이션</p>
      <button
        type="button"
        onClick={() => setCount((current) => current + 1)}
        style={{
          minHeight: "48px",
          padding: "0.75rem 1.75rem",
          border: "none",
          borderRadius: "0.5rem",
          background: "#7c3aed",
          color: "#f8fafc",
          fontSize: "1rem",
          fontWeight: 600,
          cursor: "pointer",
        }}
      >
        클릭 횟수: {count}
      </button>
    </main>
  );
}
