package main

import (
	"encoding/json"
	"fmt"
	"log"
	"net/http"
	"time"
)

const (
	serviceName = "{{PROJECT_NAME}}"
	listenAddr  = ":8080"
)

type healthResponse struct {
	Status    string `json:"status"`
	Service   string `json:"service"`
	Timestamp string `json:"timestamp"`
}

func healthHandler(w http.ResponseWriter, r *http.Request) {
	w.Header().Set("Content-Type", "application/json; charset=utf-8")
	if err := json.NewEncoder(w).Encode(healthResponse{
		Status:    "healthy",
		Service:   serviceName,
		Timestamp: time.Now().Format(time.RFC3339),
	}); err != nil {
		log.Printf("응답 쓰기 오류: %v", err)
	}
}

func main() {
	mux := http.NewServeMux()
	mux.HandleFunc("/api/health", healthHandler)

	server := &http.Server{
		Addr:              listenAddr,
		Handler:           mux,
		ReadHeaderTimeout: 10 * time.Second,
	}

	fmt.Println("서버 시작: http://localhost" + listenAddr)
	if err := server.ListenAndServe(); err != nil {
		log.Fatalf("서버 실행 오류: %v", err)
	}
}
